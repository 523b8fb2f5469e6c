// Base-560 syllable numerals: the digit alphabet and the conversions
// between numbers, digit arrays and syllable strings.
#include <cstring>

#include "vq_internal.hpp"

namespace {

constexpr int kBase = 560;
// A digit array of the string conversions holds at most this many entries,
// the 0 entry behind the last code included.
constexpr int kMaxDigits = 30;

// A syllable's CP949 bytes written as 0xLLTT (lead, trail) become its code:
// lead byte in the low half, trail byte in the high half.
constexpr unsigned short syl(unsigned leadTrail) {
    return static_cast<unsigned short>((leadTrail >> 8) | (leadTrail & 0xFFu) << 8);
}

// Digit d: initial d / 40, vowel (d / 8) mod 5, final d mod 8. Each row is
// one initial and vowel with the eight finals.
constexpr unsigned short kSyllables[kBase] = {
    // 0: 가 각 간 갈 감 갑 갓 강
    syl(0xB0A1), syl(0xB0A2), syl(0xB0A3), syl(0xB0A5), syl(0xB0A8), syl(0xB0A9), syl(0xB0AB), syl(0xB0AD),
    // 8: 거 걱 건 걸 검 겁 것 겅
    syl(0xB0C5), syl(0xB0C6), syl(0xB0C7), syl(0xB0C9), syl(0xB0CB), syl(0xB0CC), syl(0xB0CD), syl(0xB0CF),
    // 16: 고 곡 곤 골 곰 곱 곳 공
    syl(0xB0ED), syl(0xB0EE), syl(0xB0EF), syl(0xB0F1), syl(0xB0F5), syl(0xB0F6), syl(0xB0F7), syl(0xB0F8),
    // 24: 구 국 군 굴 굼 굽 굿 궁
    syl(0xB1B8), syl(0xB1B9), syl(0xB1BA), syl(0xB1BC), syl(0xB1C0), syl(0xB1C1), syl(0xB1C2), syl(0xB1C3),
    // 32: 기 긱 긴 길 김 깁 깃 깅
    syl(0xB1E2), syl(0xB1E3), syl(0xB1E4), syl(0xB1E6), syl(0xB1E8), syl(0xB1E9), syl(0xB1EA), syl(0xB1EB),
    // 40: 나 낙 난 날 남 납 낫 낭
    syl(0xB3AA), syl(0xB3AB), syl(0xB3AD), syl(0xB3AF), syl(0xB3B2), syl(0xB3B3), syl(0xB3B4), syl(0xB3B6),
    // 48: 너 넉 넌 널 넘 넙 넛 넝
    syl(0xB3CA), syl(0xB3CB), syl(0xB3CD), syl(0xB3CE), syl(0xB3D1), syl(0xB3D2), syl(0xB3D3), syl(0xB3D5),
    // 56: 노 녹 논 놀 놈 놉 놋 농
    syl(0xB3EB), syl(0xB3EC), syl(0xB3ED), syl(0xB3EE), syl(0xB3F0), syl(0xB3F1), syl(0xB3F2), syl(0xB3F3),
    // 64: 누 눅 눈 눌 눔 눕 눗 눙
    syl(0xB4A9), syl(0xB4AA), syl(0xB4AB), syl(0xB4AD), syl(0xB4AE), syl(0xB4AF), syl(0xB4B0), syl(0xB4B1),
    // 72: 니 닉 닌 닐 님 닙 닛 닝
    syl(0xB4CF), syl(0xB4D0), syl(0xB4D1), syl(0xB4D2), syl(0xB4D4), syl(0xB4D5), syl(0xB4D6), syl(0xB4D7),
    // 80: 다 닥 단 달 담 답 닷 당
    syl(0xB4D9), syl(0xB4DA), syl(0xB4DC), syl(0xB4DE), syl(0xB4E3), syl(0xB4E4), syl(0xB4E5), syl(0xB4E7),
    // 88: 더 덕 던 덜 덤 덥 덧 덩
    syl(0xB4F5), syl(0xB4F6), syl(0xB4F8), syl(0xB4FA), syl(0xB4FD), syl(0xB4FE), syl(0xB5A1), syl(0xB5A2),
    // 96: 도 독 돈 돌 돔 돕 돗 동
    syl(0xB5B5), syl(0xB5B6), syl(0xB5B7), syl(0xB5B9), syl(0xB5BC), syl(0xB5BD), syl(0xB5BE), syl(0xB5BF),
    // 104: 두 둑 둔 둘 둠 둡 둣 둥
    syl(0xB5CE), syl(0xB5CF), syl(0xB5D0), syl(0xB5D1), syl(0xB5D2), syl(0xB5D3), syl(0xB5D4), syl(0xB5D5),
    // 112: 디 딕 딘 딜 딤 딥 딧 딩
    syl(0xB5F0), syl(0xB5F1), syl(0xB5F2), syl(0xB5F4), syl(0xB5F5), syl(0xB5F6), syl(0xB5F7), syl(0xB5F9),
    // 120: 라 락 란 랄 람 랍 랏 랑
    syl(0xB6F3), syl(0xB6F4), syl(0xB6F5), syl(0xB6F6), syl(0xB6F7), syl(0xB6F8), syl(0xB6F9), syl(0xB6FB),
    // 128: 러 럭 런 럴 럼 럽 럿 렁
    syl(0xB7AF), syl(0xB7B0), syl(0xB7B1), syl(0xB7B2), syl(0xB7B3), syl(0xB7B4), syl(0xB7B5), syl(0xB7B7),
    // 136: 로 록 론 롤 롬 롭 롯 롱
    syl(0xB7CE), syl(0xB7CF), syl(0xB7D0), syl(0xB7D1), syl(0xB7D2), syl(0xB7D3), syl(0xB7D4), syl(0xB7D5),
    // 144: 루 룩 룬 룰 룸 룹 룻 룽
    syl(0xB7E7), syl(0xB7E8), syl(0xB7E9), syl(0xB7EA), syl(0xB7EB), syl(0xB7EC), syl(0xB7ED), syl(0xB7EE),
    // 152: 리 릭 린 릴 림 립 릿 링
    syl(0xB8AE), syl(0xB8AF), syl(0xB8B0), syl(0xB8B1), syl(0xB8B2), syl(0xB8B3), syl(0xB8B4), syl(0xB8B5),
    // 160: 마 막 만 말 맘 맙 맛 망
    syl(0xB8B6), syl(0xB8B7), syl(0xB8B8), syl(0xB8BB), syl(0xB8BE), syl(0xB8BF), syl(0xB8C0), syl(0xB8C1),
    // 168: 머 먹 먼 멀 멈 멉 멋 멍
    syl(0xB8D3), syl(0xB8D4), syl(0xB8D5), syl(0xB8D6), syl(0xB8D8), syl(0xB8D9), syl(0xB8DA), syl(0xB8DB),
    // 176: 모 목 몬 몰 몸 몹 못 몽
    syl(0xB8F0), syl(0xB8F1), syl(0xB8F3), syl(0xB8F4), syl(0xB8F6), syl(0xB8F7), syl(0xB8F8), syl(0xB8F9),
    // 184: 무 묵 문 물 뭄 뭅 뭇 뭉
    syl(0xB9AB), syl(0xB9AC), syl(0xB9AE), syl(0xB9B0), syl(0xB9B3), syl(0xB9B4), syl(0xB9B5), syl(0xB9B6),
    // 192: 미 믹 민 밀 밈 밉 밋 밍
    syl(0xB9CC), syl(0xB9CD), syl(0xB9CE), syl(0xB9D0), syl(0xB9D2), syl(0xB9D3), syl(0xB9D4), syl(0xB9D6),
    // 200: 바 박 반 발 밤 밥 밧 방
    syl(0xB9D9), syl(0xB9DA), syl(0xB9DD), syl(0xB9DF), syl(0xB9E3), syl(0xB9E4), syl(0xB9E5), syl(0xB9E6),
    // 208: 버 벅 번 벌 범 법 벗 벙
    syl(0xB9F6), syl(0xB9F7), syl(0xB9F8), syl(0xB9FA), syl(0xB9FC), syl(0xB9FD), syl(0xB9FE), syl(0xBAA1),
    // 216: 보 복 본 볼 봄 봅 봇 봉
    syl(0xBAB8), syl(0xBAB9), syl(0xBABB), syl(0xBABC), syl(0xBABD), syl(0xBABE), syl(0xBABF), syl(0xBAC0),
    // 224: 부 북 분 불 붐 붑 붓 붕
    syl(0xBACE), syl(0xBACF), syl(0xBAD0), syl(0xBAD2), syl(0xBAD5), syl(0xBAD6), syl(0xBAD7), syl(0xBAD8),
    // 232: 비 빅 빈 빌 빔 빕 빗 빙
    syl(0xBAF1), syl(0xBAF2), syl(0xBAF3), syl(0xBAF4), syl(0xBAF6), syl(0xBAF7), syl(0xBAF8), syl(0xBAF9),
    // 240: 사 삭 산 살 삼 삽 삿 상
    syl(0xBBE7), syl(0xBBE8), syl(0xBBEA), syl(0xBBEC), syl(0xBBEF), syl(0xBBF0), syl(0xBBF1), syl(0xBBF3),
    // 248: 서 석 선 설 섬 섭 섯 성
    syl(0xBCAD), syl(0xBCAE), syl(0xBCB1), syl(0xBCB3), syl(0xBCB6), syl(0xBCB7), syl(0xBCB8), syl(0xBCBA),
    // 256: 소 속 손 솔 솜 솝 솟 송
    syl(0xBCD2), syl(0xBCD3), syl(0xBCD5), syl(0xBCD6), syl(0xBCD8), syl(0xBCD9), syl(0xBCDA), syl(0xBCDB),
    // 264: 수 숙 순 술 숨 숩 숫 숭
    syl(0xBCF6), syl(0xBCF7), syl(0xBCF8), syl(0xBCFA), syl(0xBCFB), syl(0xBCFC), syl(0xBCFD), syl(0xBCFE),
    // 272: 시 식 신 실 심 십 싯 싱
    syl(0xBDC3), syl(0xBDC4), syl(0xBDC5), syl(0xBDC7), syl(0xBDC9), syl(0xBDCA), syl(0xBDCB), syl(0xBDCC),
    // 280: 아 악 안 알 암 압 앗 앙
    syl(0xBEC6), syl(0xBEC7), syl(0xBEC8), syl(0xBECB), syl(0xBECF), syl(0xBED0), syl(0xBED1), syl(0xBED3),
    // 288: 어 억 언 얼 엄 업 엇 엉
    syl(0xBEEE), syl(0xBEEF), syl(0xBEF0), syl(0xBEF3), syl(0xBEF6), syl(0xBEF7), syl(0xBEF9), syl(0xBEFB),
    // 296: 오 옥 온 올 옴 옵 옷 옹
    syl(0xBFC0), syl(0xBFC1), syl(0xBFC2), syl(0xBFC3), syl(0xBFC8), syl(0xBFC9), syl(0xBFCA), syl(0xBFCB),
    // 304: 우 욱 운 울 움 웁 웃 웅
    syl(0xBFEC), syl(0xBFED), syl(0xBFEE), syl(0xBFEF), syl(0xBFF2), syl(0xBFF3), syl(0xBFF4), syl(0xBFF5),
    // 312: 이 익 인 일 임 입 잇 잉
    syl(0xC0CC), syl(0xC0CD), syl(0xC0CE), syl(0xC0CF), syl(0xC0D3), syl(0xC0D4), syl(0xC0D5), syl(0xC0D7),
    // 320: 자 작 잔 잘 잠 잡 잣 장
    syl(0xC0DA), syl(0xC0DB), syl(0xC0DC), syl(0xC0DF), syl(0xC0E1), syl(0xC0E2), syl(0xC0E3), syl(0xC0E5),
    // 328: 저 적 전 절 점 접 젓 정
    syl(0xC0FA), syl(0xC0FB), syl(0xC0FC), syl(0xC0FD), syl(0xC1A1), syl(0xC1A2), syl(0xC1A3), syl(0xC1A4),
    // 336: 조 족 존 졸 좀 좁 좃 종
    syl(0xC1B6), syl(0xC1B7), syl(0xC1B8), syl(0xC1B9), syl(0xC1BB), syl(0xC1BC), syl(0xC1BD), syl(0xC1BE),
    // 344: 주 죽 준 줄 줌 줍 줏 중
    syl(0xC1D6), syl(0xC1D7), syl(0xC1D8), syl(0xC1D9), syl(0xC1DC), syl(0xC1DD), syl(0xC1DE), syl(0xC1DF),
    // 352: 지 직 진 질 짐 집 짓 징
    syl(0xC1F6), syl(0xC1F7), syl(0xC1F8), syl(0xC1FA), syl(0xC1FC), syl(0xC1FD), syl(0xC1FE), syl(0xC2A1),
    // 360: 차 착 찬 찰 참 찹 찻 창
    syl(0xC2F7), syl(0xC2F8), syl(0xC2F9), syl(0xC2FB), syl(0xC2FC), syl(0xC2FD), syl(0xC2FE), syl(0xC3A2),
    // 368: 처 척 천 철 첨 첩 첫 청
    syl(0xC3B3), syl(0xC3B4), syl(0xC3B5), syl(0xC3B6), syl(0xC3B7), syl(0xC3B8), syl(0xC3B9), syl(0xC3BB),
    // 376: 초 촉 촌 촐 촘 촙 촛 총
    syl(0xC3CA), syl(0xC3CB), syl(0xC3CC), syl(0xC3CD), syl(0xC3CE), syl(0xC3CF), syl(0xC3D0), syl(0xC3D1),
    // 384: 추 축 춘 출 춤 춥 춧 충
    syl(0xC3DF), syl(0xC3E0), syl(0xC3E1), syl(0xC3E2), syl(0xC3E3), syl(0xC3E4), syl(0xC3E5), syl(0xC3E6),
    // 392: 치 칙 친 칠 침 칩 칫 칭
    syl(0xC4A1), syl(0xC4A2), syl(0xC4A3), syl(0xC4A5), syl(0xC4A7), syl(0xC4A8), syl(0xC4A9), syl(0xC4AA),
    // 400: 카 칵 칸 칼 캄 캅 캇 캉
    syl(0xC4AB), syl(0xC4AC), syl(0xC4AD), syl(0xC4AE), syl(0xC4AF), syl(0xC4B0), syl(0xC4B1), syl(0xC4B2),
    // 408: 커 컥 컨 컬 컴 컵 컷 컹
    syl(0xC4BF), syl(0xC4C0), syl(0xC4C1), syl(0xC4C3), syl(0xC4C4), syl(0xC4C5), syl(0xC4C6), syl(0xC4C8),
    // 416: 코 콕 콘 콜 콤 콥 콧 콩
    syl(0xC4DA), syl(0xC4DB), syl(0xC4DC), syl(0xC4DD), syl(0xC4DE), syl(0xC4DF), syl(0xC4E0), syl(0xC4E1),
    // 424: 쿠 쿡 쿤 쿨 쿰 쿱 쿳 쿵
    syl(0xC4ED), syl(0xC4EE), syl(0xC4EF), syl(0xC4F0), syl(0xC4F1), syl(0xC4F2), syl(0xC4F3), syl(0xC4F4),
    // 432: 키 킥 킨 킬 킴 킵 킷 킹
    syl(0xC5B0), syl(0xC5B1), syl(0xC5B2), syl(0xC5B3), syl(0xC5B4), syl(0xC5B5), syl(0xC5B6), syl(0xC5B7),
    // 440: 타 탁 탄 탈 탐 탑 탓 탕
    syl(0xC5B8), syl(0xC5B9), syl(0xC5BA), syl(0xC5BB), syl(0xC5BD), syl(0xC5BE), syl(0xC5BF), syl(0xC5C1),
    // 448: 터 턱 턴 털 텀 텁 텃 텅
    syl(0xC5CD), syl(0xC5CE), syl(0xC5CF), syl(0xC5D0), syl(0xC5D2), syl(0xC5D3), syl(0xC5D4), syl(0xC5D6),
    // 456: 토 톡 톤 톨 톰 톱 톳 통
    syl(0xC5E4), syl(0xC5E5), syl(0xC5E6), syl(0xC5E7), syl(0xC5E8), syl(0xC5E9), syl(0xC5EA), syl(0xC5EB),
    // 464: 투 툭 툰 툴 툼 툽 툿 퉁
    syl(0xC5F5), syl(0xC5F6), syl(0xC5F7), syl(0xC5F8), syl(0xC5F9), syl(0xC5FA), syl(0xC5FB), syl(0xC5FC),
    // 472: 티 틱 틴 틸 팀 팁 팃 팅
    syl(0xC6BC), syl(0xC6BD), syl(0xC6BE), syl(0xC6BF), syl(0xC6C0), syl(0xC6C1), syl(0xC6C2), syl(0xC6C3),
    // 480: 파 팍 판 팔 팜 팝 팟 팡
    syl(0xC6C4), syl(0xC6C5), syl(0xC6C7), syl(0xC6C8), syl(0xC6CA), syl(0xC6CB), syl(0xC6CC), syl(0xC6CE),
    // 488: 퍼 퍽 펀 펄 펌 펍 펏 펑
    syl(0xC6DB), syl(0xC6DC), syl(0xC6DD), syl(0xC6DE), syl(0xC6DF), syl(0xC6E0), syl(0xC6E1), syl(0xC6E3),
    // 496: 포 폭 폰 폴 폼 폽 폿 퐁
    syl(0xC6F7), syl(0xC6F8), syl(0xC6F9), syl(0xC6FA), syl(0xC6FB), syl(0xC6FC), syl(0xC6FD), syl(0xC6FE),
    // 504: 푸 푹 푼 풀 품 풉 풋 풍
    syl(0xC7AA), syl(0xC7AB), syl(0xC7AC), syl(0xC7AE), syl(0xC7B0), syl(0xC7B1), syl(0xC7B2), syl(0xC7B3),
    // 512: 피 픽 핀 필 핌 핍 핏 핑
    syl(0xC7C7), syl(0xC7C8), syl(0xC7C9), syl(0xC7CA), syl(0xC7CB), syl(0xC7CC), syl(0xC7CD), syl(0xC7CE),
    // 520: 하 학 한 할 함 합 핫 항
    syl(0xC7CF), syl(0xC7D0), syl(0xC7D1), syl(0xC7D2), syl(0xC7D4), syl(0xC7D5), syl(0xC7D6), syl(0xC7D7),
    // 528: 허 헉 헌 헐 험 헙 헛 헝
    syl(0xC7E3), syl(0xC7E4), syl(0xC7E5), syl(0xC7E6), syl(0xC7E8), syl(0xC7E9), syl(0xC7EA), syl(0xC7EB),
    // 536: 호 혹 혼 홀 홈 홉 홋 홍
    syl(0xC8A3), syl(0xC8A4), syl(0xC8A5), syl(0xC8A6), syl(0xC8A8), syl(0xC8A9), syl(0xC8AA), syl(0xC8AB),
    // 544: 후 훅 훈 훌 훔 훕 훗 훙
    syl(0xC8C4), syl(0xC8C5), syl(0xC8C6), syl(0xC8C7), syl(0xC8C9), syl(0xC467), syl(0xC8CA), syl(0xC8CB),
    // 552: 히 힉 힌 힐 힘 힙 힛 힝
    syl(0xC8F7), syl(0xC8F8), syl(0xC8F9), syl(0xC8FA), syl(0xC8FB), syl(0xC8FC), syl(0xC8FD), syl(0xC8FE),
};

}  // namespace

extern "C" {

const unsigned short *vqsys560ch = nullptr;

void VQSys560_Initialize(void) noexcept { vqsys560ch = kSyllables; }

int VQSys560_FindIndex(int code) noexcept {
    VQSys560_Initialize();
    const unsigned short wanted = static_cast<unsigned short>(code & 0xFFFF);
    for (int d = 0; d < kBase; ++d)
        if (vqsys560ch[d] == wanted) return d;
    return -1;
}

int VQSys560_GetSys560Char(int digit, char *dst) noexcept {
    VQSys560_Initialize();
    if (digit < 0 || digit >= kBase) {
        dst[0] = '\0';
        return 0;
    }
    dst[0] = static_cast<char>(vqsys560ch[digit] & 0xFF);
    dst[1] = static_cast<char>(vqsys560ch[digit] >> 8);
    dst[2] = '\0';
    return 1;
}

int VQSys560_ui_to_Sys560Number(unsigned int value, unsigned short *digits, int *count) noexcept {
    VQSys560_Initialize();
    int n = 0;
    while (value >= static_cast<unsigned int>(kBase) && n < kMaxDigits) {
        digits[n++] = static_cast<unsigned short>(value % kBase);
        value /= kBase;
    }
    if (n < kMaxDigits) digits[n++] = static_cast<unsigned short>(value);
    *count = n;
    return n;
}

int VQSys560_Sys560Number_to_ui(const unsigned short *digits, int count, unsigned int *value) noexcept {
    VQSys560_Initialize();
    // Unsigned arithmetic wraps modulo 2^32 exactly, whatever the length.
    unsigned int sum = 0;
    unsigned int weight = 1;
    for (int i = 0; i < count; ++i) {
        int d = VQSys560_FindIndex(digits[i]);
        if (d < 0) {
            *value = 0;
            return 0;
        }
        sum += static_cast<unsigned int>(d) * weight;
        weight *= kBase;
    }
    *value = sum;
    return 1;
}

int VQSys560_Sys560Number_to_String(const unsigned short *digits, int count, char *dst) noexcept {
    VQSys560_Initialize();
    char *out = dst;
    for (int i = count - 1; i >= 0; --i) {
        if (!VQSys560_GetSys560Char(digits[i], out)) {
            dst[0] = '\0';
            return 0;
        }
        out += 2;
    }
    *out = '\0';
    return 1;
}

int VQSys560_String_to_Sys560Number(const char *text, unsigned short *digits, int *count) noexcept {
    VQSys560_Initialize();
    const int n = static_cast<int>(std::strlen(text) / 2);
    for (int k = 0; k < n; ++k) {
        const unsigned lo = static_cast<unsigned char>(text[2 * k]);
        const unsigned hi = static_cast<unsigned char>(text[2 * k + 1]);
        digits[k] = static_cast<unsigned short>(lo | hi << 8);
    }
    digits[n] = 0;
    VQSys560_FlipShortArray(digits, n);
    *count = n;
    return n;
}

int VQSys560_ui_to_String(unsigned int value, char *dst) noexcept {
    unsigned short digits[kMaxDigits];
    int count = 0;
    VQSys560_ui_to_Sys560Number(value, digits, &count);
    VQSys560_Sys560Number_to_String(digits, count, dst);
    return 1;
}

int VQSys560_String_to_ui(const char *text, unsigned int *value) noexcept {
    VQSys560_Initialize();
    // The digit array holds its codes and the 0 entry behind them.
    if (std::strlen(text) / 2 > kMaxDigits - 1) {
        *value = 0;
        return 0;
    }
    unsigned short digits[kMaxDigits];
    int count = 0;
    VQSys560_String_to_Sys560Number(text, digits, &count);
    return VQSys560_Sys560Number_to_ui(digits, count, value);
}

void VQSys560_FlipShortArray(unsigned short *array, int n) noexcept {
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        unsigned short t = array[i];
        array[i] = array[j];
        array[j] = t;
    }
}

}  // extern "C"

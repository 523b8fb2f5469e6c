// INI documents: the in-memory form, the reader and the writer (which
// replaces the file whole through system/savefile).
#include "inifile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/guarded.hpp"
#include "system/hostpath.hpp"
#include "system/savefile.hpp"
#include "text/hex.hpp"

namespace {

// Key and value as the program sees them: the key trimmed but in its first spelling, the value
// already unquoted. Quotes and escapes exist only in the file's text.
struct Item {
    std::string key;
    std::string value;
};

// The vector keeps the order of arrival, which an unsorted document is written in, and the map
// finds an item without a scan. Both must change together: byKey holds positions, so removing or
// reordering items would leave it pointing at the wrong ones.
struct Section {
    std::string name;
    std::vector<Item> items;
    std::unordered_map<std::string, size_t> byKey;  // folded key -> index in items
};

// Space and the bytes 9 to 13 (tab, LF, VT, FF, CR), whatever the locale. The unsigned parameter
// keeps the bytes of CP949 characters from comparing as negative.
bool isBlank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The result is a view into the caller's text and lives no longer than that text; a text of blanks
// alone gives an empty view.
std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The lookup form of a name: trimmed, ASCII letters in lower case. The byte
// after a CP949 lead byte is part of its character and keeps its case.
std::string fold(std::string_view name) {
    name = trim(name);
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = out[i];
        // A lead byte takes the next byte with it. In B0 41 the 41 is half of a character, not the
        // letter A, and lowering it would make two different names equal.
        if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A line break would split the header over two lines. A ']' inside the name does no harm, since
// the reader looks for the last one on the line.
bool validSectionName(std::string_view s) { return !hasLineBreak(s); }

// Refuses keys that the reader would not give back: an '=' would end the key early, and a leading
// '[', ';' or '#' would turn the line into a header or a comment. A ':' is allowed because the
// writer puts an '=' on each item line and the reader looks for that first. The empty key is
// valid.
bool validKey(std::string_view s) {
    s = trim(s);
    if (hasLineBreak(s) || s.find('=') != std::string_view::npos) return false;
    return s.empty() || (s[0] != '[' && s[0] != ';' && s[0] != '#');
}

// ---------------------------------------------------------------------------
// Values as text

bool needsQuotes(std::string_view v) {
    // An empty value needs no quotes: the line ends after the '=' and reads back as empty. Outer
    // spaces would be trimmed by the reader, a leading quote would be taken for quoting, and
    // control bytes could break the line. A backslash alone needs nothing, as escapes count only
    // inside quotes.
    if (v.empty()) return false;
    if (v.front() == ' ' || v.back() == ' ' || v.front() == '"') return true;
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// The inverse of unquote. Control bytes without a letter of their own become \x and two digits, so
// byte 1B is written as \x1B; bytes from 80 up pass unchanged, which keeps CP949 text readable in
// the file.
std::string quote(std::string_view v) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(v.size() + 8);
    out += '"';
    for (unsigned char c : v) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// A value as read: a text in double quotes that closes at its very end is
// unescaped; anything else is taken as it stands. Unknown escapes keep
// their backslash, so a quoted Windows path mostly survives hand editing.
std::string unquote(std::string_view raw) {
    if (raw.size() < 2 || raw.front() != '"') return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        // A quote that closes before the end means the text was not quoted as a whole: "a" b is
        // returned with its quotes, while "a b" gives a b.
        if (c == '"') return i == raw.size() - 1 ? out : std::string(raw);
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        char e = raw[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x':
            // Here i stands on the x, so both digits must lie at i + 1 and i + 2 within the text.
            // If they are missing or not hexadecimal, the case falls through and the \x stays as
            // written.
            if (unsigned char byte = 0; i + 2 < raw.size() && rte::fromHex(raw.substr(i + 1, 2), byte)) {
                out += static_cast<char>(byte);
                i += 2;
                break;
            }
            [[fallthrough]];
        default:
            out += '\\';
            out += e;
        }
    }
    return std::string(raw);  // never closed
}

// The text of a number or boolean without a trailing " ; comment".
std::string_view valueWord(std::string_view v) {
    // The mark counts only after a blank, so 5 ; max gives 5 while 5;max stays whole and then
    // fails as a number. Starting at 1 leaves a mark in first place alone. Strings do not pass
    // through here and keep such text.
    for (size_t i = 1; i < v.size(); ++i)
        if ((v[i] == ';' || v[i] == '#') && isBlank(v[i - 1])) {
            v = v.substr(0, i);
            break;
        }
    return trim(v);
}

// Takes an optional sign, then decimal or 0x digits, and demands that the whole word is used:
// -0x10 gives -16, 010 gives 10, and 12px fails. *out is written only on success.
bool parseInt(std::string_view s, int *out) {
    s = valueWord(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // The sign has been taken already, so a second one, as in --5 or 0x-5, is refused here.
    if (s.empty() || s[0] == '+' || s[0] == '-') return false;
    unsigned long long magnitude = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    long long v;
    if (negative) {
        // The negative side reaches one further than the positive: -2147483648 is accepted,
        // 2147483648 is not. Working in long long lets that magnitude be negated without overflow.
        if (magnitude > static_cast<unsigned long long>(INT_MAX) + 1) return false;
        v = -static_cast<long long>(magnitude);
    } else {
        if (magnitude > static_cast<unsigned long long>(INT_MAX)) return false;
        v = static_cast<long long>(magnitude);
    }
    *out = static_cast<int>(v);
    return true;
}

bool parseDouble(std::string_view s, double *out) {
    s = valueWord(s);
    // std::from_chars does not accept a leading plus, so it is removed first. It also ignores the
    // locale: the decimal sign is a point on every system.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return false;
    double v;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    *out = v;
    return true;
}

// Words are compared in folded form, so True and YES both match. Anything else must be an integer,
// of which every non-zero one counts as true and is stored as 1.
bool parseBoolean(std::string_view s, int *out) {
    std::string w = fold(valueWord(s));
    if (w == "true" || w == "yes" || w == "on") {
        *out = 1;
        return true;
    }
    if (w == "false" || w == "no" || w == "off") {
        *out = 0;
        return true;
    }
    int n;
    if (!parseInt(w, &n)) return false;
    *out = n != 0;
    return true;
}

// Groups the system's error numbers into the UTIL_ codes of rte.h; whatever is not listed becomes
// UTIL_IOError.
int fromErrno(int e) {
    switch (e) {
    case ENOENT: case ENOTDIR: return UTIL_NotFound;
    case EACCES: case EPERM: case EROFS: return UTIL_AccessDenied;
    case ENOSPC: case EDQUOT: case EFBIG: return UTIL_DiskFull;
    case ENAMETOOLONG: case EINVAL: return UTIL_BadPath;
    default: return UTIL_IOError;
    }
}

}  // namespace

// The document behind an IniText handle. The two-level maps are keyed by folded names, so Main and
// MAIN are one section, and the first spelling met is the one written out.
struct IniTextStruct {
    bool sorted = false;
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> byName;  // folded name -> index

    // The pointer goes into the sections vector and is good only until a section is added. Unlike
    // sectionIndex, a lookup never creates anything.
    Section *find(std::string_view name) {
        auto it = byName.find(fold(name));
        return it == byName.end() ? nullptr : &sections[it->second];
    }

    // Finds or creates. The new index is the size before the push, so the map entry and the
    // element agree.
    size_t sectionIndex(std::string_view name) {
        std::string f = fold(name);
        auto it = byName.find(f);
        if (it != byName.end()) return it->second;
        byName.emplace(std::move(f), sections.size());
        sections.push_back(Section{std::string(trim(name)), {}, {}});
        return sections.size() - 1;
    }
    Section &section(std::string_view name) { return sections[sectionIndex(name)]; }

    // A key that is already there gets the new value but keeps its place and spelling, so the last
    // of several duplicates in a file wins.
    void put(Section &s, std::string_view key, std::string value) {
        std::string f = fold(key);
        auto it = s.byKey.find(f);
        if (it != s.byKey.end()) {
            s.items[it->second].value = std::move(value);
            return;
        }
        s.byKey.emplace(std::move(f), s.items.size());
        s.items.push_back(Item{std::string(trim(key)), std::move(value)});
    }

    // Null names count as empty ones, and the empty section holds the items that stand before any
    // header. The result points into the document and must be used before the next change to it.
    const std::string *get(const char *section, const char *key) {
        Section *s = find(section ? section : "");
        if (!s) return nullptr;
        auto it = s->byKey.find(fold(key ? key : ""));
        return it == s->byKey.end() ? nullptr : &s->items[it->second].value;
    }

    void parse(std::string_view text);
    std::string render() const;
};

// Adds the text to what the document already holds. An item is kept open after its line, because
// deeper lines may still extend it, and is stored when the next item or header line, or the end,
// closes it. Comment lines are skipped without closing it and are not kept for writing.
void IniTextStruct::parse(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    constexpr size_t none = SIZE_MAX;
    size_t current = none;  // index: sections may move as more are added
    // The item being read: it may continue on lines indented deeper.
    bool open = false;
    size_t keyIndent = 0, blanks = 0;
    std::string key, raw;
    auto close = [&] {
        if (!open) return;
        // The nameless section is created only when an item needs it, so a file that starts with a
        // header gets none.
        if (current == none) current = sectionIndex("");
        // Unquoting waits until all lines are joined, so a quoted value may span several of them.
        put(sections[current], key, unquote(raw));
        open = false;
    };
    size_t pos = 0;
    // The <= lets a last line without a newline, or an empty text, pass through once; pos then
    // lies beyond the end and the loop stops.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        size_t indent = 0;
        while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
        std::string_view content = trim(line);
        if (content.empty()) {
            // Blank lines are only counted here, since they belong to the value only if a
            // continuation follows; blank lines after the last line of a value are dropped.
            if (open) ++blanks;
            continue;
        }
        if (content[0] == ';' || content[0] == '#') continue;
        if (open && indent > keyIndent) {
            // One newline ends the previous line and one more stands for each blank line between:
            // a = 1, a blank line, then an indented 2 gives 1, two newlines and 2.
            raw.append(blanks + 1, '\n');
            raw += content;
            blanks = 0;
            continue;
        }
        close();
        if (content[0] == '[') {
            size_t end = content.rfind(']');
            // A header without a closing bracket is passed over, and the items after it go on into
            // the section before.
            if (end != std::string_view::npos && end > 0) current = sectionIndex(content.substr(1, end - 1));
            continue;
        }
        // The '=' goes first wherever it stands: host:port = 5 has the key host:port, while port:
        // 5, having no '=', splits at the colon. A line with neither is ignored.
        size_t delim = content.find('=');
        if (delim == std::string_view::npos) delim = content.find(':');
        if (delim == std::string_view::npos) continue;
        key.assign(trim(content.substr(0, delim)));
        raw.assign(trim(content.substr(delim + 1)));
        keyIndent = indent;
        blanks = 0;
        open = true;
    }
    close();
}

std::string IniTextStruct::render() const {
    // Sorting compares folded names (each folded once), then the spelling.
    struct Named {
        std::string folded;
        const std::string *name;
        size_t index;
        bool operator<(const Named &o) const { return folded != o.folded ? folded < o.folded : *name < *o.name; }
    };
    // Builds a list of indices in output order and leaves the document itself untouched. The name
    // pointers refer to strings in the document, which does not change while render runs. An
    // unsorted document skips the folding.
    auto ordered = [this](auto &&nameOf, size_t n) {
        std::vector<Named> v;
        v.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const std::string &name = nameOf(i);
            v.push_back(Named{sorted ? fold(name) : std::string(), &name, i});
        }
        if (sorted) std::stable_sort(v.begin(), v.end());
        return v;
    };
    // Stable partitioning below moves the nameless section to the front and keeps the order of the
    // others; after a header its items would be read as part of that section.
    auto order = ordered([&](size_t i) -> const std::string & { return sections[i].name; }, sections.size());
    // Items outside any section can only stand before the first header.
    std::stable_partition(order.begin(), order.end(), [](const Named &n) { return n.name->empty(); });
    std::string out;
    for (const Named &sn : order) {
        const Section &s = sections[sn.index];
        if (!s.name.empty()) {
            if (!out.empty()) out += '\n';
            out += '[';
            out += s.name;
            out += "]\n";
        }
        auto items = ordered([&](size_t i) -> const std::string & { return s.items[i].key; }, s.items.size());
        for (const Named &in : items) {
            const Item &it = s.items[in.index];
            // An empty key starts its line with the '=': a blank there would
            // make the line a continuation of the item before.
            out += it.key;
            out += it.key.empty() ? "=" : " =";
            if (!it.value.empty()) {
                out += ' ';
                out += needsQuotes(it.value) ? quote(it.value) : it.value;
            }
            out += '\n';
        }
    }
    // A first name that begins with the bytes of a byte-order mark keeps
    // them: the reader drops one mark, so one more goes in front.
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.insert(0, "\xEF\xBB\xBF");
    return out;
}

namespace {

// Appends the file's bytes to out and returns 0 or a UTIL_ code. On a read error out may hold a
// part of the file, so the caller must not use it.
int readWhole(const std::string &path, std::string &out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return fromErrno(errno);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int err = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    return err ? fromErrno(err) : 0;
}

int replaceFile(const std::string &path, const std::string &data) {
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the mode passed on is 0644.
    mode_t mask = umask(0);
    umask(mask);
    int e = rte::replaceFileWhole(path, data, 0666 & ~mask);
    return e ? fromErrno(e) : 0;
}

// The body of a function on a document: a bad handle or running out of
// memory becomes its code.
template <typename F>
int withIni(IniText ini, F &&f) {
    if (!ini) return INI_BadHandle;
    return rte::guarded(f, static_cast<int>(INI_OutOfMemory));
}

// Both names are checked before the section is looked up, because looking it up creates it: a
// refused put leaves no empty section behind.
int putText(IniText ini, const char *section, const char *key, std::string value) {
    std::string_view s = section ? section : "", k = key ? key : "";
    if (!validSectionName(s) || !validKey(k)) return INI_BadName;
    ini->put(ini->section(s), k, std::move(value));
    return 0;
}

}  // namespace

extern "C" {

IniText Ini_New(int automaticSorting) noexcept {
    // A failed allocation returns a null handle, which withIni later answers with INI_BadHandle.
    return rte::guarded([&] {
        IniText ini = new IniTextStruct;
        ini->sorted = automaticSorting != 0;
        return ini;
    }, IniText{});
}

void Ini_Dispose(IniText ini) noexcept { delete ini; }

// Merges the file into the document: its values replace those of the same section and key, and the
// rest stays.
int Ini_ReadFromFile(IniText ini, const char *path) noexcept {
    return withIni(ini, [&] {
        std::string text;
        int rc = readWhole(rte::hostPath(path), text);
        if (rc != 0) return rc;
        IniTextStruct merged = *ini;  // the document changes only when the whole file parsed
        merged.parse(text);
        *ini = std::move(merged);
        return 0;
    });
}

int Ini_WriteToFile(IniText ini, const char *path) noexcept {
    return withIni(ini, [&] {
        std::string p = rte::hostPath(path);
        // The casts here and below give every return in a lambda the type int, which its deduced
        // return type requires.
        if (p.empty()) return static_cast<int>(UTIL_BadPath);
        // The whole text is built before the file is touched, so running out of memory while
        // rendering leaves the old file as it was.
        return replaceFile(p, ini->render());
    });
}

int Ini_PutInt(IniText ini, const char *section, const char *key, int value) noexcept {
    return withIni(ini, [&] { return putText(ini, section, key, std::to_string(value)); });
}

int Ini_PutDouble(IniText ini, const char *section, const char *key, double value) noexcept {
    return withIni(ini, [&] {
        char buf[64];
        // Gives the shortest text that reads back as the same double, so 0.1 is written as 0.1. No
        // double needs more than 24 characters in this form, so the buffer always suffices.
        auto r = std::to_chars(buf, buf + sizeof buf, value);
        return putText(ini, section, key, std::string(buf, r.ptr));
    });
}

int Ini_PutString(IniText ini, const char *section, const char *key, const char *value) noexcept {
    return withIni(ini, [&] { return putText(ini, section, key, value ? value : ""); });
}

int Ini_PutBoolean(IniText ini, const char *section, const char *key, int value) noexcept {
    // Any non-zero value is stored as True, a word that parseBoolean reads back as 1.
    return withIni(ini, [&] { return putText(ini, section, key, value ? "True" : "False"); });
}

// Returns 1 with the number, 0 when the section or key is absent, or INI_BadValue when the text is
// not an int. In the last two cases *value keeps what it held, so a default set beforehand
// survives; the double and boolean getters work alike.
int Ini_GetInt(IniText ini, const char *section, const char *key, int *value) noexcept {
    return withIni(ini, [&] {
        const std::string *v = ini->get(section, key);
        if (!v) return 0;
        return parseInt(*v, value) ? 1 : static_cast<int>(INI_BadValue);
    });
}

int Ini_GetDouble(IniText ini, const char *section, const char *key, double *value) noexcept {
    return withIni(ini, [&] {
        const std::string *v = ini->get(section, key);
        if (!v) return 0;
        return parseDouble(*v, value) ? 1 : static_cast<int>(INI_BadValue);
    });
}

int Ini_GetBoolean(IniText ini, const char *section, const char *key, int *value) noexcept {
    return withIni(ini, [&] {
        const std::string *v = ini->get(section, key);
        if (!v) return 0;
        return parseBoolean(*v, value) ? 1 : static_cast<int>(INI_BadValue);
    });
}

int Ini_GetStringCopy(IniText ini, const char *section, const char *key, char **value) noexcept {
    // Cleared before anything can fail, so the caller finds null after a 0 or an error code.
    if (value) *value = nullptr;
    return withIni(ini, [&] {
        const std::string *v = ini->get(section, key);
        if (!v) return 0;
        // The copy belongs to the caller, who releases it with free; later changes to the document
        // do not affect it. The extra byte is for the NUL.
        char *copy = static_cast<char *>(std::malloc(v->size() + 1));
        if (!copy) return static_cast<int>(INI_OutOfMemory);
        std::memcpy(copy, v->c_str(), v->size() + 1);
        *value = copy;
        return 1;
    });
}

}  // extern "C"

// INI files exchanged with Python's configparser, in both directions.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "inifile.h"
#include "testutil.hpp"

namespace {

// Checks that the INI library and Python's configparser understand each other's files, one test
// for each direction. One side writes a file in the fixture's temporary directory, the other reads
// it and compares the values with what was put in. Text is CP949 on disk, and the library side
// handles it as raw bytes. The interpreter runs as a separate program, and its exit status and
// error output carry its verdict back.
const char *kPython = "/usr/bin/python3";

// With -c, Python puts the next argument in sys.argv[1], where both scripts take the file path
// from.
vqtest::RunResult python(const std::string &script, const std::string &path) {
    return vqtest::runProgram({kPython, "-c", script, path}, {}, 60);
}

// The pointer stays null when the key is not found, so a missing key gives "<missing>" and differs
// from an empty value. The copy belongs to the caller and is freed here; free accepts null.
std::string getString(IniText ini, const char *section, const char *key) {
    char *v = nullptr;
    Ini_GetStringCopy(ini, section, key, &v);
    std::string out = v ? v : "<missing>";
    std::free(v);
    return out;
}

class ConfigParser : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a machine without Python
        // fails with this one message.
        ASSERT_EQ(access(kPython, X_OK), 0) << kPython << " is missing: run tools/setup-debian.sh";
    }
    vqtest::TempDir dir;
};

TEST_F(ConfigParser, TheLibraryReadsWhatConfigparserWrote) {
    std::string path = dir.file("py.ini");
    // The raw literal leaves backslashes alone, so Python itself turns \n into line breaks.
    auto r = python(R"PY(
import configparser, sys
cp = configparser.ConfigParser()
cp['Serial Port'] = {
    'Baud': '9600',
    'Timeout': repr(0.1 + 0.2),
    'Enabled': str(True),
    'Device': r'C:\dev\com 1',
    'Notes': 'first line\nsecond line\n\nafter a blank',
    'Empty': '',
    'Name': '한글 값',
}
cp['Other'] = {'flag': 'off'}
with open(sys.argv[1], 'w', encoding='cp949') as f:
    cp.write(f)
)PY",
                    path);
    ASSERT_EQ(r.status, 0) << r.err;
    IniText ini = Ini_New(1);
    ASSERT_EQ(Ini_ReadFromFile(ini, path.c_str()), 0);
    // flag starts at 1 because its expected value is 0; a lookup that stored nothing would be
    // noticed.
    int baud = 0, enabled = 0, flag = 1;
    double timeout = 0;
    EXPECT_EQ(Ini_GetInt(ini, "Serial Port", "Baud", &baud), 1);  // configparser wrote "baud"
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(Ini_GetDouble(ini, "Serial Port", "Timeout", &timeout), 1);
    // Exact equality is intended: repr writes 0.30000000000000004, which reads back as the same
    // double.
    EXPECT_EQ(timeout, 0.1 + 0.2);
    EXPECT_EQ(Ini_GetBoolean(ini, "Serial Port", "Enabled", &enabled), 1);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(Ini_GetBoolean(ini, "Other", "flag", &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(getString(ini, "Serial Port", "Device"), "C:\\dev\\com 1");
    // configparser writes a line break inside a value as a break plus a tab. The library has to
    // join these lines, drop the tabs and keep the blank line.
    EXPECT_EQ(getString(ini, "Serial Port", "Notes"), "first line\nsecond line\n\nafter a blank");
    EXPECT_EQ(getString(ini, "Serial Port", "Empty"), "");
    EXPECT_EQ(getString(ini, "Serial Port", "Name"), "\xC7\xD1\xB1\xDB \xB0\xAA");
    Ini_Dispose(ini);
}

TEST_F(ConfigParser, ConfigparserReadsWhatTheLibraryWrote) {
    std::string path = dir.file("lib.ini");
    IniText ini = Ini_New(1);
    Ini_PutInt(ini, "Serial Port", "Baud", -5);
    Ini_PutDouble(ini, "Serial Port", "Third", 1.0 / 3.0);
    Ini_PutDouble(ini, "Serial Port", "Big", 6.02214076e23);
    Ini_PutBoolean(ini, "Serial Port", "Enabled", 1);
    Ini_PutString(ini, "Serial Port", "Device", "C:\\dev\\com 1");
    // A lone percent sign is an error under configparser's default interpolation, so the script
    // turns interpolation off.
    Ini_PutString(ini, "Serial Port", "Percent", "100% sure");
    // configparser strips blanks around a value, so the padding survives only because the library
    // quotes it.
    Ini_PutString(ini, "Text", "Padded", "  padded  ");
    Ini_PutString(ini, "Text", "Lines", "a\nb\r\n\tc");
    Ini_PutString(ini, "Text", "Quote", "\"quoted\" \\ back");
    Ini_PutString(ini, "Text", "Name", "\xC7\xD1\xB1\xDB \xB0\xAA");
    ASSERT_EQ(Ini_WriteToFile(ini, path.c_str()), 0);
    Ini_Dispose(ini);
    // Quoted values are Python string literals; plain ones stand as they are.
    auto r = python(R"PY(
import ast, configparser, sys
cp = configparser.ConfigParser(interpolation=None)
with open(sys.argv[1], encoding='cp949') as f:
    cp.read_file(f)
s, t = cp['Serial Port'], cp['Text']
checks = [
    (s.getint('baud'), -5),
    (s.getfloat('third'), 1.0 / 3.0),
    (s.getfloat('big'), 6.02214076e23),
    (s.getboolean('enabled'), True),
    (s['device'], r'C:\dev\com 1'),
    (s['percent'], '100% sure'),
    (ast.literal_eval(t['padded']), '  padded  '),
    (ast.literal_eval(t['lines']), 'a\nb\r\n\tc'),
    (ast.literal_eval(t['quote']), '"quoted" \\ back'),
    (t['name'], '한글 값'),
]
bad = [(got, want) for got, want in checks if got != want]
if bad:
    sys.exit('mismatch: %r' % bad)
)PY",
                    path);
    // sys.exit with a text prints it to stderr and ends with status 1, so a failure lists each
    // pair that differs next to the file itself.
    EXPECT_EQ(r.status, 0) << r.err << "\nfile:\n" << vqtest::readFile(path);
}

}  // namespace

#include "settings.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "inifile.h"

namespace vantor::settings {

namespace {

// Every numeric setting once: where it lives in the file and the record,
// and the values it may take. Reading, writing and checking follow it.
struct IntField {
    const char *section, *key;
    int Settings::*member;
    int min, max;
};
const IntField kIntFields[] = {
    {"port", "number", &Settings::number, 1, 8},
    {"port", "baud", &Settings::baud, 1, 4000000},
    {"port", "parity", &Settings::parity, 0, 4},
    {"port", "data_bits", &Settings::dataBits, 5, 8},
    {"port", "stop_bits", &Settings::stopBits, 1, 2},
    {"port", "input_queue", &Settings::inputQueue, 1, 1 << 24},
    {"port", "output_queue", &Settings::outputQueue, 1, 1 << 24},
    {"port", "cts_mode", &Settings::ctsMode, 0, 1},
    {"port", "x_mode", &Settings::xMode, 0, 1},
    {"console", "reply_popups", &Settings::replyPopups, 0, 1},
};
struct TextField {
    const char *section, *key;
    std::string Settings::*member;
};
const TextField kTextFields[] = {
    {"port", "device", &Settings::device},
    {"console", "log_file", &Settings::logFile},
};
const char kTimeoutSection[] = "port", kTimeoutKey[] = "timeout";

std::string fileError(int code) {
    switch (code) {
    case UTIL_NotFound: return "not found";
    case UTIL_AccessDenied: return "permission denied";
    case UTIL_DiskFull: return "the disk is full";
    case UTIL_BadPath: return "not a valid path";
    default: return "input/output error";
    }
}

bool makeFolders(const std::string &path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    return true;
}

std::string name(const char *section, const char *key) { return std::string("[") + section + "] " + key; }

// Every item must be there with a value it may take: a file this program
// wrote always is so, and anything else is no file of its settings.
bool read(IniText ini, Settings &s, std::string &why) {
    for (const IntField &f : kIntFields) {
        int v = 0, r = Ini_GetInt(ini, f.section, f.key, &v);
        if (r == 0) {
            why = name(f.section, f.key) + " is missing";
            return false;
        }
        if (r != 1 || v < f.min || v > f.max) {
            why = name(f.section, f.key) + " is not a number from " + std::to_string(f.min) +
                  " to " + std::to_string(f.max);
            return false;
        }
        s.*f.member = v;
    }
    double t = 0;
    int r = Ini_GetDouble(ini, kTimeoutSection, kTimeoutKey, &t);
    if (r != 1 || !(t >= 0 && t <= 3600)) {
        why = name(kTimeoutSection, kTimeoutKey) + " is not a number of seconds from 0 to 3600";
        return false;
    }
    s.timeout = t;
    for (const TextField &f : kTextFields) {
        char *v = nullptr;
        int got = Ini_GetStringCopy(ini, f.section, f.key, &v);
        if (got == 1 && v) s.*f.member = v;
        std::free(v);
        if (got != 1) {
            why = name(f.section, f.key) + " is missing";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string defaultPath() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') base = config;
    else if (const char *home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else base = ".config";
    return base + "/vantor/vantor.ini";
}

Loaded load(const std::string &path, Settings &s, std::string &why) {
    IniText ini = Ini_New(1);
    if (!ini) {
        why = "out of memory";
        return Loaded::Damaged;
    }
    int code = Ini_ReadFromFile(ini, path.c_str());
    Loaded result = Loaded::Yes;
    Settings read_ = s;
    if (code == UTIL_NotFound) {
        result = Loaded::Missing;
    } else if (code < 0) {
        why = path + ": cannot be read: " + fileError(code);
        result = Loaded::Damaged;
    } else if (!read(ini, read_, why)) {
        why = path + ": " + why;
        result = Loaded::Damaged;
    } else {
        s = read_;
    }
    Ini_Dispose(ini);
    return result;
}

bool save(const std::string &path, const Settings &s, std::string &why) {
    IniText ini = Ini_New(1);
    if (!ini) {
        why = "out of memory";
        return false;
    }
    for (const IntField &f : kIntFields) Ini_PutInt(ini, f.section, f.key, s.*f.member);
    Ini_PutDouble(ini, kTimeoutSection, kTimeoutKey, s.timeout);
    for (const TextField &f : kTextFields) Ini_PutString(ini, f.section, f.key, (s.*f.member).c_str());
    int code = makeFolders(path) ? Ini_WriteToFile(ini, path.c_str()) : UTIL_AccessDenied;
    Ini_Dispose(ini);
    if (code < 0) why = path + ": cannot be written: " + fileError(code);
    return code >= 0;
}

}  // namespace vantor::settings

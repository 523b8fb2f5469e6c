// The user's folders after the XDG base directory rules, for the files the
// console and vantorctl keep of their own.
#pragma once

#include <string>

namespace vantor {

// The folder the environment variable `xdgVariable` names when it is an
// absolute path; otherwise `underHome` below the user's home folder
// ($HOME, else the home the account database gives); "" when there is
// none. Never a folder relative to wherever the program runs.
std::string userFolder(const char *xdgVariable, const char *underHome);

}  // namespace vantor

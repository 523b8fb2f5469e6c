/*
 * Builds a per-user folder path from the environment or the account database, without creating the
 * folder or checking that it exists.
 */
#include "folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vantor {

std::string userFolder(const char *xdgVariable, const char *underHome) {
    if (const char *named = std::getenv(xdgVariable); named && named[0] == '/') return named;
    std::string home;
    if (const char *h = std::getenv("HOME"); h && h[0] == '/') home = h;
    else if (const passwd *account = getpwuid(getuid()); account && account->pw_dir && account->pw_dir[0] == '/')
        home = account->pw_dir;
    if (home.empty()) return "";
    // With `underHome` "x", home "/" gives "/x", not "//x".
    if (home.back() != '/') home += '/';
    return home + underHome;
}

}  // namespace vantor

/*
 * Joins directory options with file names and finds the user's state and profile folders from the
 * XDG variables, else from folders under the home directory.
 */
#include "config/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace koldar {

namespace {

// $HOME, else the home folder of the account (a service run without HOME).
std::string HomeDir() {
    if (const char* psz = std::getenv("HOME"); psz && *psz) return psz;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    // With neither HOME nor an account entry the result is empty, which leaves the fallback folder
    // relative to the working directory.
    return {};
}

// "$strVariable/koldar/", else "~/strFallback/koldar/".
std::string XdgDir(const char* pszVariable, const char* pszFallback) {
    const char* psz = std::getenv(pszVariable);
    // Example: with no home folder found this gives ".local/state", and the result is
    // ".local/state/koldar/".
    const std::string strBase = psz && *psz == '/' ? std::string(psz) : PathInDir(HomeDir(), pszFallback);
    return PathInDir(strBase, "koldar/");
}

}  // namespace

std::string WithTrailingSlash(std::string_view strDir) {
    std::string dir(strDir);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string PathInDir(std::string_view strDir, std::string_view strFile) {
    // Examples: ("/var/log", "a.txt") gives "/var/log/a.txt", ("", "a.txt") gives "a.txt", and
    // ("x", "/a") gives "/a".
    if (!strFile.empty() && strFile.front() == '/') return std::string(strFile);
    std::string path = WithTrailingSlash(strDir);
    path += strFile;
    return path;
}

std::string UserStateDir() { return XdgDir("XDG_STATE_HOME", ".local/state"); }

std::string UserProfileDir() { return PathInDir(XdgDir("XDG_DATA_HOME", ".local/share"), "profiles/"); }

bool MakeDirs(std::string_view strDir) {
    if (strDir.empty()) return true;
    std::error_code ec;
    // The creation error is ignored; the answer comes from checking the folder afterwards, so a
    // folder that already existed counts as success.
    std::filesystem::create_directories(std::filesystem::path(strDir), ec);
    return std::filesystem::is_directory(std::filesystem::path(strDir), ec);
}

}  // namespace koldar

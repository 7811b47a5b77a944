#include "config/paths.h"

#include <unistd.h>

#include <cerrno>

namespace koldar {

std::string WithTrailingSlash(std::string_view strDir) {
    std::string dir(strDir);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string PathInDir(std::string_view strDir, std::string_view strFile) {
    std::string path = WithTrailingSlash(strDir);
    path += strFile;
    return path;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace koldar

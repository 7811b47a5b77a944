#include "config/paths.h"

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

}  // namespace koldar

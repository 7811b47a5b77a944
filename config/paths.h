// Paths built from a directory option and a file name.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

// The file `strFile` in the directory `strDir`. Directory options are meant
// to end in "/"; when one read from the store lacks it, the separator is put
// in here instead of gluing the last directory name to the file name. An
// empty directory leaves the file relative to the working directory.
std::string PathInDir(std::string_view strDir, std::string_view strFile);

// A directory text with its trailing "/" (unchanged when empty).
std::string WithTrailingSlash(std::string_view strDir);

}  // namespace koldar

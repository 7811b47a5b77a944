// Paths built from a directory option and a file name, and the user's own
// folders that stand in for directory options left empty.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

// The file `strFile` in the directory `strDir`: the one way folder and file
// name are joined. Directory options are meant to end in "/"; when one read
// from the store lacks it, the separator is put in here instead of gluing
// the last directory name to the file name. A file named from the root
// stays as it is; an empty directory leaves the file relative to the
// working directory.
std::string PathInDir(std::string_view strDir, std::string_view strFile);

// A directory text with its trailing "/" (unchanged when empty).
std::string WithTrailingSlash(std::string_view strDir);

// The user's state folder, "$XDG_STATE_HOME/koldar/" (else
// "~/.local/state/koldar/"): the protocol and message files when DirLog or
// DirMsg is empty. An XDG variable that is no absolute path is ignored.
std::string UserStateDir();
// The user's profile folder, "$XDG_DATA_HOME/koldar/profiles/" (else
// "~/.local/share/koldar/profiles/"): the profiles when DirPpl is empty.
std::string UserProfileDir();

// Creates the directory `strDir` with its parents where they are missing;
// true when it exists afterwards (an empty text is the working directory).
bool MakeDirs(std::string_view strDir);

}  // namespace koldar

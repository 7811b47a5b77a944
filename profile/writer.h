// The profile file writer: the fixed layout the reader expects, every line
// break of its own CR LF, record texts written byte for byte.
#pragma once

#include <string>

#include "profile/model.h"

namespace koldar {

// The complete text of a profile file with `strTitle` on its comment line.
std::string ComposeProfile(const std::string& strTitle, const _PPL_DATA& data);

// Composes the text in memory and stores it at `strPath`, replacing any
// existing file. The text goes to a temporary file next to the target that
// then takes the target's place, so a failed write leaves the old profile
// intact. False when the file cannot be created or written.
bool WriteProfile(const std::string& strPath, const std::string& strTitle, const _PPL_DATA& data,
                  std::string* pstrError = nullptr);

}  // namespace koldar

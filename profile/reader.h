// The profile file reader. It is not a tokenizer: it searches the whole text
// for fixed keywords in a fixed order and takes the first occurrence of each.
// Section openings ("PARAMETERS{", "CONNECT{", "KOLDAR{") are matched with
// case, element keywords without. Any byte sequence is accepted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

// Text-mode view of file bytes: every CR LF pair becomes one LF.
std::string ToTextMode(std::string_view bytes);

// Parses the body of one KOLDAR{...} section into `job` (a new, empty record
// is expected). Fails at the first missing required element (Name, Source,
// Destination) with the error text "Ошибка в описании:\n<Name>" and the like.
bool ParseJobSection(std::string_view body, _KOLDAR_INFO& job, std::string& strError);

// Fills `data` (reset first) from a text already in text mode. Every job
// section that is rejected adds one entry to `parrRejected` when it is given:
// the error text, ":\n", then the section body. Empty sections are skipped
// silently. False only when memory runs out (the record is then reset).
bool ParseProfileText(std::string_view text, _PPL_DATA& data, std::vector<std::string>* parrRejected = nullptr);

// Reads the file at `strPath`. False when it cannot be opened or read; the
// record is then unchanged. True otherwise, also when sections were rejected.
bool ReadProfile(const std::string& strPath, _PPL_DATA& data, std::vector<std::string>* parrRejected = nullptr,
                 std::string* pstrError = nullptr);

}  // namespace koldar

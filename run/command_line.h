// The program's run switches on the command line, and the parameter
// assignments they carry into a run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

// What the switches "-v", "-f" and "-p" ask for. Each switch is recognised
// as a substring anywhere in the command line, letters as written.
struct RunCommandLine {
    bool bNoMessages = false;   // "-v": no message boxes in this run (ShowErr off)
    bool bRunFile = false;      // "-f" present: one run of a profile, then the end
    std::string strPath;        // profile path after "-f" (may be empty)
    std::string strParameters;  // text between "[" and "]" after "-p", or empty
};

// Reads the switches from the command line text (the words after the
// program name joined by blanks). The path starts after "-f" and the blanks
// that follow it, and ends at the first blank or tab: a path cannot hold a
// blank. The parameter text lies between the first "[" after "-p" and the
// next "]" (to the end of the text when that "]" is missing).
RunCommandLine ParseRunCommandLine(std::string_view strCommandLine);

// Joins argv[1..argc-1] with single blanks.
std::string JoinCommandLine(int argc, const char* const* argv);

// Gives parameters the values of an assignment text such as «a=1, b=x y»:
// for each parameter, in list order, the first "code=" in the text (letters
// compared without regard to case) that starts the text or follows a blank,
// tab or "," is its assignment; the value runs to the next blank, tab or ","
// and keeps its letter case. Parameters that are not mentioned keep their
// value; codes that match no parameter are ignored.
void ApplyParameterAssignments(std::vector<_FLD_INFO>& params, std::string_view strAssignments);

}  // namespace koldar

// Start-up of the desktop program: the command line, the settings, the
// language, the main window, the "-f" run, the message loop.
#pragma once

#include <string>
#include <vector>

namespace koldar {

// What the command line asks of the desktop program. The arguments are
// taken as the shell passed them, so a quoted path with blanks stays whole.
struct DesktopCommandLine {
    bool bMinimise = false;     // "-m": start minimised
    bool bTray = false;         // "-t": minimise into the notification area
    bool bNoMessages = false;   // "-v": no message boxes (ShowErr off)
    bool bRunFile = false;      // "-f": one run of a profile, then the end
    std::string strPath;        // the argument after "-f" (or the rest of "-f<path>")
    std::string strParameters;  // text between "[" and "]" after "-p"
};

// Reads the arguments after the program name. "-m", "-t", "-v" are whole
// arguments; "-f" takes the next argument as the path; "-p" takes the text
// from the first "[" of the arguments after it (joined by blanks) to the
// next "]" (or to the end).
DesktopCommandLine ParseDesktopArguments(const std::vector<std::string>& arrArgs);

// The program: returns the exit code (for "-f" the code of koldar-run:
// 0 no errors, 1 errors counted, 2 stopped before the jobs or aborted).
int RunDesktop(int argc, char** argv);

// The English resource file beside the executable.
std::string EnglishResourcePath();

}  // namespace koldar

// The program's switches on the command line, and the parameter
// assignments they carry into a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

// Why a command line is refused. Each refusal is an early stop before
// anything is read or connected.
enum class CommandLineError {
    None,
    UnknownSwitch,         // an argument that begins with "-" and names no switch
    StrayArgument,         // an argument that belongs to no switch
    RepeatedSwitch,        // "-f", "-p", "--import" or "--export" given twice
    MissingName,           // "--import" / "--export" without a name
    MissingBracket,        // "-p" not followed by "[...]"
    UnclosedBracket,       // "-p [..." without its "]"
    ConflictingSwitches,   // more than one of "-f", "--import", "--export", "--list"
    ParametersWithoutRun,  // "-p", "--dry-run" or "--rejects" without a profile to run
    MissingFile            // "--dry-run" or "--rejects" without its file
};

// What the command line asks for. Every argument is taken whole, as the
// shell passed it: a path may hold blanks.
struct RunCommandLine {
    bool bMinimize = false;      // "-m": start minimised (desktop program)
    bool bSysTray = false;       // "-t": minimise into the notification area (desktop program)
    bool bNoMessages = false;    // "-v": no message boxes in this run (ShowErr off)
    bool bRunFile = false;       // "-f": one run of a profile file, then the end
    std::string strPath;         // the argument after "-f" (or the rest of "-f<path>"), may be empty
    std::string strParameters;   // the text between "[" and "]" after "-p", or empty
    bool bHelp = false;          // "--help"
    bool bList = false;          // "--list": print the profile list
    int32_t nEntryType = -1;     // "--import NAME" 1, "--export NAME" 2, otherwise -1
    std::string strEntryName;    // NAME, as given
    std::string strDryRun;       // "--dry-run FILE": the file of the dry run, else empty
    std::string strRejects;      // "--rejects FILE": the file of the failed rows, else empty
    bool bStrictValues = false;  // "--strict-values": a value a conversion would change fails its row
    CommandLineError nError = CommandLineError::None;  // the first fault found
    std::string strErrorArgument;                      // the argument it was found at
};

// The arguments after the program name.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// Reads the switches from the arguments after the program name:
//   -m, -t, -v                 flags
//   -f PATH, -fPATH            the profile file, the whole argument
//   -p [a=1, b=2], -p[...]     the bracket as one argument or spread over
//                              several (joined by single blanks); the text
//                              ends at the first "]", which must end its
//                              argument
//   --import NAME, --export NAME (or --import=NAME), --list, --help
//   --dry-run FILE (or --dry-run=FILE), --rejects FILE (or --rejects=FILE)
//   --strict-values            StrictValues on for this run
// Anything else is refused (nError); parsing goes on after the first fault
// only so that "--help" is still seen.
RunCommandLine ParseRunCommandLine(const std::vector<std::string>& args);

// The message of a refusal (Windows-1251); `strArgument` is the offending
// argument in Windows-1251.
std::string CommandLineErrorText(CommandLineError nError, std::string_view strArgument);

// Gives parameters the values of an assignment text such as «a=1, b=x y»:
// for each parameter, in list order, the first "code=" in the text (letters
// compared without regard to case) that starts the text or follows a blank,
// tab or "," is its assignment; the value runs to the next blank, tab or ","
// and keeps its letter case. Parameters that are not mentioned keep their
// value; codes that match no parameter are ignored.
void ApplyParameterAssignments(std::vector<_FLD_INFO>& params, std::string_view strAssignments);

}  // namespace koldar

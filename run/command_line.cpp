/*
 * Turns the program's arguments into a RunCommandLine and gives profile parameters the values of
 * an assignment text. ParseRunCommandLine hands the arguments to a CArgumentReader, which walks
 * them once by index: ReadOne passes each argument to a switch reader, the readers take a switch's
 * value with Next, and CheckCombination judges the switches together at the end. Every fault goes
 * through Fail, so the record keeps only the first one while reading carries on.
 * CommandLineErrorText turns a recorded fault into its message.
 */
#include "run/command_line.h"

#include "profile/text.h"
#include "values/codepage.h"

namespace koldar {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Fills a RunCommandLine it does not own, and both the list and the record must outlive the
// reader. m_i is advanced before ReadOne runs, so it always points at the argument after the
// current one, and that is what Next hands to a switch reader.
class CArgumentReader {
public:
    CArgumentReader(const std::vector<std::string>& args, RunCommandLine& cl) : m_args(args), m_cl(cl) {}

    void Read() {
        while (m_i < m_args.size()) ReadOne(m_args[m_i++]);
        CheckCombination();
    }

private:
    // Only the first fault is kept: it is the one the person sees.
    void Fail(CommandLineError nError, std::string_view strArgument) {
        if (m_cl.nError != CommandLineError::None) return;
        m_cl.nError = nError;
        m_cl.strErrorArgument = std::string(strArgument);
    }
    // False (and a fault) when the switch came before.
    bool Once(bool& bSeen, std::string_view strArgument) {
        if (bSeen) {
            Fail(CommandLineError::RepeatedSwitch, strArgument);
            return false;
        }
        bSeen = true;
        return true;
    }
    // The argument after a switch; none at the end of the line.
    bool Next(std::string& strValue) {
        if (m_i >= m_args.size()) return false;
        strValue = m_args[m_i++];
        return true;
    }

    // Exact names are tried before the prefix forms. A long switch begins with "--", so it never
    // reaches the "-f" or "-p" tests. Any other argument starting with "-f" is a file switch, so
    // "-fx" names the path "x". The long switches accept only the bare name or the name plus "=",
    // so "--importx" is an unknown switch, and an empty argument is a stray one.
    void ReadOne(const std::string& a) {
        if (a == "-v") m_cl.bNoMessages = true;
        else if (a == "-m") m_cl.bMinimize = true;
        else if (a == "-t") m_cl.bSysTray = true;
        else if (a == "--help") m_cl.bHelp = true;
        else if (a == "--list") m_cl.bList = true;
        else if (a == "--strict-values") m_cl.bStrictValues = true;
        else if (a.rfind("-f", 0) == 0) ReadFile(a);
        else if (a.rfind("-p", 0) == 0) ReadParameters(a);
        else if (a == "--import" || a.rfind("--import=", 0) == 0) ReadEntry(a, "--import", 1);
        else if (a == "--export" || a.rfind("--export=", 0) == 0) ReadEntry(a, "--export", 2);
        else if (a == "--dry-run" || a.rfind("--dry-run=", 0) == 0)
            ReadFileSwitch(a, "--dry-run", m_bDryRun, m_cl.strDryRun);
        else if (a == "--rejects" || a.rfind("--rejects=", 0) == 0)
            ReadFileSwitch(a, "--rejects", m_bRejects, m_cl.strRejects);
        else if (!a.empty() && a[0] == '-') Fail(CommandLineError::UnknownSwitch, a);
        else Fail(CommandLineError::StrayArgument, a);
    }

    void ReadFile(const std::string& a) {
        if (!Once(m_bFile, "-f")) return;
        // The run is asked for even when no path follows: a "-f" that ends the line leaves strPath
        // empty.
        m_cl.bRunFile = true;
        // "-f<path>" keeps the whole rest; "-f" takes the next argument
        // whatever it is, so that a path may begin with "-".
        if (a.size() > 2) m_cl.strPath = a.substr(2);
        else Next(m_cl.strPath);
    }

    void ReadParameters(const std::string& a) {
        if (!Once(m_bParameters, "-p")) return;
        std::string strText = a.substr(2);
        if (strText.empty()) Next(strText);
        if (strText.empty() || strText[0] != '[') {
            // A text joined to -p that does not open a bracket, as in "-px", reads as an unknown
            // switch. Otherwise the missing bracket is reported with whatever followed.
            if (a.size() > 2) Fail(CommandLineError::UnknownSwitch, a);
            else Fail(CommandLineError::MissingBracket, strText);
            return;
        }
        // The bracket may be spread over several arguments: the shell split
        // it at its blanks, so single blanks put it together again.
        std::string strJoined = strText;
        while (strJoined.find(']') == std::string::npos) {
            std::string strMore;
            if (!Next(strMore)) {
                Fail(CommandLineError::UnclosedBracket, strJoined);
                return;
            }
            strJoined += ' ';
            strJoined += strMore;
        }
        // Example: the arguments "-p", "[a=1,", "b=2]" are joined to "[a=1, b=2]". Here close is 9
        // and the size is 10, so the text kept is "a=1, b=2".
        const size_t close = strJoined.find(']');
        // Text after the first "]" in the same argument, as in "[a=1]x", is refused as "x".
        // Arguments after that one are read as arguments of their own.
        if (close + 1 != strJoined.size()) {
            Fail(CommandLineError::StrayArgument, strJoined.substr(close + 1));
            return;
        }
        m_cl.strParameters = strJoined.substr(1, close - 1);
    }

    void ReadEntry(const std::string& a, std::string_view strSwitch, int32_t nType) {
        // nEntryType serves as the seen-flag for both entry switches: the same switch twice is a
        // repetition, and the other one is a conflict.
        if (m_cl.nEntryType >= 0) {
            Fail(m_cl.nEntryType == nType ? CommandLineError::RepeatedSwitch : CommandLineError::ConflictingSwitches,
                 strSwitch);
            return;
        }
        // The type is recorded before the name is checked, so an entry switch without a name still
        // counts as an action in CheckCombination.
        m_cl.nEntryType = nType;
        // ReadOne sends only the bare switch or the switch plus "=" here, so in a longer argument
        // the "=" sits at the switch's length. "--import=" therefore yields an empty name and
        // MissingName.
        if (a.size() > strSwitch.size()) m_cl.strEntryName = a.substr(strSwitch.size() + 1);
        else Next(m_cl.strEntryName);
        if (m_cl.strEntryName.empty()) Fail(CommandLineError::MissingName, strSwitch);
    }

    // "--switch FILE" or "--switch=FILE".
    void ReadFileSwitch(const std::string& a, std::string_view strSwitch, bool& bSeen, std::string& strFile) {
        if (!Once(bSeen, strSwitch)) return;
        if (a.size() > strSwitch.size()) strFile = a.substr(strSwitch.size() + 1);
        else Next(strFile);
        // An empty value is refused whether it came from "--rejects=" or from the switch ending
        // the line.
        if (strFile.empty()) Fail(CommandLineError::MissingFile, strSwitch);
    }

    void CheckCombination() {
        const int nActions = (m_cl.bRunFile ? 1 : 0) + (m_cl.bList ? 1 : 0) + (m_cl.nEntryType >= 0 ? 1 : 0);
        // The else chain reports at most one combination fault, and it is dropped if an earlier
        // fault was already kept. "--help" adds no action, so it combines with anything.
        if (nActions > 1) Fail(CommandLineError::ConflictingSwitches, "");
        else if (m_bParameters && !m_cl.bRunFile && m_cl.nEntryType < 0)
            Fail(CommandLineError::ParametersWithoutRun, "-p");
        else if (m_bDryRun && !m_cl.bRunFile && m_cl.nEntryType < 0)
            Fail(CommandLineError::ParametersWithoutRun, "--dry-run");
        else if (m_bRejects && !m_cl.bRunFile && m_cl.nEntryType < 0)
            Fail(CommandLineError::ParametersWithoutRun, "--rejects");
    }

    const std::vector<std::string>& m_args;
    RunCommandLine& m_cl;
    size_t m_i = 0;
    bool m_bFile = false, m_bParameters = false, m_bDryRun = false, m_bRejects = false;
};

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // argv[0], the program name, is skipped. A null entry becomes an empty argument, which the
    // reader then refuses as stray.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

RunCommandLine ParseRunCommandLine(const std::vector<std::string>& args) {
    RunCommandLine cl;
    CArgumentReader(args, cl).Read();
    return cl;
}

std::string CommandLineErrorText(CommandLineError nError, std::string_view strArgument) {
    const std::string strArg(strArgument);
    switch (nError) {
        case CommandLineError::None: return {};
        case CommandLineError::UnknownSwitch: return std::string("Неизвестный ключ: ") + strArg;
        case CommandLineError::StrayArgument: return std::string("Лишний аргумент: ") + strArg;
        case CommandLineError::RepeatedSwitch: return std::string("Ключ указан дважды: ") + strArg;
        case CommandLineError::MissingName: return std::string("Не указано имя профиля после ключа ") + strArg;
        case CommandLineError::MissingBracket:
            return std::string("После ключа -p ожидаются значения параметров в скобках: -p [код=значение, ...]");
        case CommandLineError::UnclosedBracket: return std::string("Не закрыта скобка параметров: ") + strArg;
        case CommandLineError::ConflictingSwitches:
            return std::string("Ключи -f, --import, --export и --list не сочетаются друг с другом");
        case CommandLineError::ParametersWithoutRun:
            return std::string("Ключ ") + strArg + std::string(" нужен вместе с -f, --import или --export");
        case CommandLineError::MissingFile: return std::string("Не указан файл после ключа ") + strArg;
    }
    return {};
}

void ApplyParameterAssignments(std::vector<_FLD_INFO>& params, std::string_view strAssignments) {
    if (strAssignments.empty()) return;
    // The text is lower-cased once and each code's key is searched in it. The value is cut from
    // the original text, so it keeps its letter case.
    const std::string strLower = ToLowerText(strAssignments);
    for (_FLD_INFO& p : params) {
        if (p.strCode.empty()) continue;
        const std::string strKey = ToLowerText(p.strCode) + "=";
        // Only a code that begins a word counts: «ba=7» is no assignment of «a».
        size_t pos = strLower.find(strKey);
        // Example: in «ba=7, a=1» the key «a=» is first found at 1, behind «b», so the search goes
        // on from 2 and stops at 6, behind a blank. The value then runs from 8 to the end of the
        // text and gives «1».
        while (pos != std::string::npos && pos > 0 && !IsSeparator(strLower[pos - 1]))
            pos = strLower.find(strKey, pos + 1);
        if (pos == std::string::npos) continue;
        size_t b = pos + strKey.size();
        size_t e = b;
        while (e < strAssignments.size() && !IsSeparator(strAssignments[e])) ++e;
        p.strValue = std::string(strAssignments.substr(b, e - b));
    }
}

}  // namespace koldar

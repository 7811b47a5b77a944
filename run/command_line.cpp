#include "run/command_line.h"

#include "profile/text.h"

namespace koldar {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// A switch counts only where a word begins: a path such as
// "/data/my-vendor/x.ppl" or "/tmp/run-files/p.ppl" holds no switch.
size_t FindSwitch(std::string_view s, std::string_view sw) {
    size_t pos = s.find(sw);
    while (pos != std::string_view::npos && pos > 0 && s[pos - 1] != ' ' && s[pos - 1] != '\t')
        pos = s.find(sw, pos + 1);
    return pos;
}

}  // namespace

RunCommandLine ParseRunCommandLine(std::string_view s) {
    RunCommandLine cl;
    cl.bNoMessages = FindSwitch(s, "-v") != std::string_view::npos;

    size_t f = FindSwitch(s, "-f");
    if (f != std::string_view::npos) {
        cl.bRunFile = true;
        // The path may follow the switch directly ("-fname") or after blanks.
        size_t p = f + 2;
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
        size_t e = p;
        while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
        cl.strPath = std::string(s.substr(p, e - p));
    }

    size_t pp = FindSwitch(s, "-p");
    if (pp != std::string_view::npos) {
        size_t open = s.find('[', pp + 2);
        if (open != std::string_view::npos) {
            size_t close = s.find(']', open + 1);
            size_t n = close == std::string_view::npos ? std::string_view::npos : close - open - 1;
            cl.strParameters = std::string(s.substr(open + 1, n));
        }
    }
    return cl;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string s;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) s += ' ';
        s += argv[i];
    }
    return s;
}

void ApplyParameterAssignments(std::vector<_FLD_INFO>& params, std::string_view strAssignments) {
    if (strAssignments.empty()) return;
    const std::string strLower = ToLower1251(strAssignments);
    for (_FLD_INFO& p : params) {
        if (p.strCode.empty()) continue;
        const std::string strKey = ToLower1251(p.strCode) + "=";
        // Only a code that begins a word counts: «ba=7» is no assignment of «a».
        size_t pos = strLower.find(strKey);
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

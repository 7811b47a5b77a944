/*
 * Turns a command table's text into an array of _CMD_INFO rows and back. ParseCommands asks
 * GetParenValue for each fixed event keyword, then ParseChangeCommands walks the text for the
 * change markers, each row being built by MakeCommand; ComposeCommands writes rows in that same
 * grouping, fixed events before change events.
 */
#include "profile/commands.h"

#include <exception>

#include "profile/keywords.h"
#include "profile/lookup.h"
#include "profile/text.h"

namespace koldar {

namespace {

constexpr size_t npos = std::string_view::npos;

_CMD_INFO MakeCommand(int nEvent, std::string strField, std::string strCommand) {
    _CMD_INFO cmd;
    cmd.nEvent = nEvent;
    cmd.strEvent = EventKeyword(nEvent);
    cmd.strField = std::move(strField);
    cmd.strCommand = std::move(strCommand);
    return cmd;
}

// Finds each marker, e.g. "OnChange.", by exact-case search, takes the trimmed text up to the next
// "(" as the column and asks GetParenValue for the command under marker plus column; stops with
// false on the first marker lacking either.
bool ParseChangeCommands(std::string_view text, int nEvent, std::vector<_CMD_INFO>& arrCommands) {
    const std::string marker = std::string(EventKeyword(nEvent)) + ".";
    size_t pos = text.find(marker);
    while (pos != npos) {
        const size_t open = text.find('(', pos + marker.size());
        if (open == npos) return false;
        std::string column(Trim(text.substr(pos + marker.size(), open - pos - marker.size())));
        std::string command;
        if (!GetParenValue(text, marker + column, command)) return false;
        // Points just past the closing parenthesis, given the command is the text between the
        // parentheses: "(" at 10 and command "X=1" give 15.
        const size_t next = open + command.size() + 2;
        arrCommands.push_back(MakeCommand(nEvent, std::move(column), std::move(command)));
        pos = next < text.size() ? text.find(marker, next) : npos;
    }
    return true;
}

}  // namespace

bool ParseCommands(std::string_view text, std::vector<_CMD_INFO>& arrCommands) {
    arrCommands.clear();
    try {
        for (int nEvent = EVENT_ONSTART; nEvent <= EVENT_REDELETE; ++nEvent) {
            std::string command;
            if (GetParenValue(text, EventKeyword(nEvent), command))
                arrCommands.push_back(MakeCommand(nEvent, {}, std::move(command)));
        }
        return ParseChangeCommands(text, EVENT_ONCHANGE, arrCommands) &&
               ParseChangeCommands(text, EVENT_RECHANGE, arrCommands);
    } catch (const std::exception&) {
        return false;  // out of memory
    }
}

std::string ComposeCommands(const std::vector<_CMD_INFO>& arrCommands) {
    std::string out;
    for (int nEvent = EVENT_ONSTART; nEvent <= EVENT_REDELETE; ++nEvent) {
        for (const _CMD_INFO& cmd : arrCommands) {
            if (cmd.nEvent == nEvent) {
                out += std::string(EventKeyword(nEvent)) + "(" + cmd.strCommand + ")\r\n";
                break;
            }
        }
    }
    for (int nEvent : {EVENT_ONCHANGE, EVENT_RECHANGE})
        for (const _CMD_INFO& cmd : arrCommands)
            if (cmd.nEvent == nEvent)
                out += std::string(EventKeyword(nEvent)) + "." + cmd.strField + "(" + cmd.strCommand + ")\r\n";
    // Drops the CR LF after the last row; an empty array gives an empty string.
    out.resize(TrimRight(out).size());
    return out;
}

}  // namespace koldar

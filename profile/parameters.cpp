/*
 * Parses and writes the comma-separated parameter list. ParseParameters trims the text, splits it
 * at each comma and passes each trimmed item to ParseItem, which appends one record.
 * ComposeParameters builds each item with its trailing comma and hands the items to WrapItems,
 * which inserts CR LF line breaks at 80 characters.
 */
#include "profile/parameters.h"

#include <exception>

#include "profile/text.h"
#include "values/text_utf8.h"
#include "values/type_catalog.h"

namespace koldar {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t kLineWidth = 80;

// Appends the parameter of one trimmed item; false when a part is missing.
bool ParseItem(std::string_view item, std::vector<_FLD_INFO>& arrParams) {
    // The type word is everything before the first space; an item with no space fails before
    // anything is appended.
    const size_t space = item.find(' ');
    if (space == npos) return false;
    // The record is appended before "(" and ")" are checked, so a later failure leaves this
    // partial record at the end of the array.
    arrParams.emplace_back();
    _FLD_INFO& param = arrParams.back();
    const std::string_view word = item.substr(0, space);
    param.strTypeName = ToLowerText(word);
    param.nType = TypeFromName(word);

    std::string_view rest = TrimLeft(item.substr(space + 1));
    const size_t open = rest.find('(');
    if (open == npos) return false;
    param.strCode.assign(TrimRight(rest.substr(0, open)));

    rest = TrimLeft(rest.substr(open + 1));
    const size_t close = rest.find(')');
    if (close == npos) return false;
    param.strColumn.assign(TrimRight(rest.substr(0, close)));

    rest = rest.substr(close + 1);
    // Text between ")" and "=" is ignored. For example, "int n(Count) = 5" gives type "int", code
    // "n", title "Count" and value "5".
    const size_t eq = rest.find('=');
    if (eq != npos) param.strValue.assign(Trim(rest.substr(eq + 1)));
    return true;
}

}  // namespace

bool ParseParameters(std::string_view text, std::vector<_FLD_INFO>& arrParams) {
    try {
        arrParams.clear();
        text = Trim(text);
        size_t pos = 0;
        while (pos < text.size()) {
            // A trailing comma leaves pos equal to the size and adds no item, while ",," yields an
            // empty item, which fails for lack of a space.
            const size_t comma = text.find(',', pos);
            const size_t end = comma == npos ? text.size() : comma;
            if (!ParseItem(Trim(text.substr(pos, end - pos)), arrParams)) return false;
            if (comma == npos) break;
            pos = comma + 1;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string WrapItems(const std::vector<std::string>& arrItems) {
    std::string out;
    size_t nLine = 0;
    for (const std::string& item : arrItems) {
        // Characters, not bytes: the file holds one byte per character.
        const size_t nChars = Utf8Length(item);
        // With 70 characters already on the line, an item of 15 goes after a CR LF, while an item
        // of 10 fills the line to exactly 80 and stays.
        if (nLine + nChars > kLineWidth) {
            out += "\r\n";
            nLine = 0;
        }
        out += item;
        nLine += nChars;
    }
    return out;
}

std::string ComposeParameters(const std::vector<_FLD_INFO>& arrParams) {
    std::vector<std::string> arrItems;
    arrItems.reserve(arrParams.size());
    for (size_t i = 0; i < arrParams.size(); ++i) {
        const _FLD_INFO& param = arrParams[i];
        std::string item = param.strTypeName + " " + param.strCode + "(" + param.strColumn + ")";
        if (!param.strValue.empty()) item += "=" + param.strValue;
        // The comma belongs to its item, so it stays at the end of a line when a break follows.
        if (i + 1 < arrParams.size()) item += ",";
        arrItems.push_back(std::move(item));
    }
    return WrapItems(arrItems);
}

}  // namespace koldar

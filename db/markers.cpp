/*
 * Rewrites the references in SQL texts as "?" markers. ConvertMarkers drops stray question marks,
 * unwraps a braced call, then takes each reference FindReferenceMarker finds, looks its name up in
 * the list TargetOf picks, and gives it a type from an explicit "(type, size, decimals)" part or
 * from what it names. ConvertMessageMarkers does the same for message lines, with fixed text
 * parameters and no lookup. Both work on a copy and write strText back only on success, so a
 * failure leaves the caller's text as it was.
 */
#include "db/markers.h"

#include <cstdlib>

#include "db/field_lists.h"
#include "errors/errors.h"
#include "profile/sql_text.h"
#include "profile/text.h"
#include "values/type_catalog.h"

namespace koldar {
namespace {

// Only space, tab, CR and LF may stand between a marker and its name.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Any "?" already in the text is dropped first, so every "?" left afterwards was made from a
// reference.
void RemoveQuestionMarks(std::string& s) { std::erase(s, '?'); }

// The list a marker names and the error of a name not found there.
struct MarkerTarget {
    // The kind stored in the parameter's nRefKind.
    int32_t nKind;
    // The list the name is looked up in; null for a literal and for a list the caller did not
    // give.
    const std::vector<_FLD_INFO>* pList;
    // The error code passed to GetErrorText when the name is not in the list.
    int nNotFound;
    bool bByCode;  // profile parameters are found by code
};

// Any character outside the five list markers, '^' included, gives REF_LITERAL with no list and
// error code 0.
MarkerTarget TargetOf(char c, const MarkerLists& lists) {
    switch (c) {
        case ':': return {REF_PARAMETER, lists.pParameters, 79, true};
        case '$': return {REF_SOURCE, lists.pSourceColumns, 83, false};
        case '~': return {REF_SUBSOURCE, lists.pSubSourceColumns, 84, false};
        case '#': return {REF_DEST, lists.pDestColumns, 86, false};
        case '!': return {REF_SUBDEST, lists.pSubDestColumns, 87, false};
        default: return {REF_LITERAL, nullptr, 0, false};
    }
}

}  // namespace

std::ptrdiff_t NextToken(std::string_view strText, std::ptrdiff_t nPos, std::string& strToken) {
    return ReadToken(strText, nPos, strToken);
}

std::string NameAfter(std::string_view strText, size_t nPos) {
    // Past the end the name is empty, and it is also empty when the first non-blank character
    // already ends a name.
    if (nPos >= strText.size()) return {};
    std::string_view rest = TrimLeft(strText.substr(nPos));
    size_t n = 0;
    while (n < rest.size() && !IsNameEnd(rest[n])) ++n;
    return std::string(rest.substr(0, n));
}

bool ConvertMarkers(std::string& strText, const _CONNECT_INFO& info, const MarkerLists& lists,
                    std::vector<_FLD_INFO>* pParams, std::string& strProcedure, std::string& strError) {
    // The outputs are cleared first, so a failure leaves pParams empty and strProcedure empty.
    if (pParams) pParams->clear();
    strProcedure.clear();
    // Text that is empty or only blanks fails before anything else is done.
    if (Trim(strText).empty()) {
        strError = GetErrorText(kErrEmptyExpression);
        return false;
    }
    std::string s = strText;
    RemoveQuestionMarks(s);

    std::string token;
    ReadToken(s, 0, token);
    // Only the first token is checked: a text that starts with "{" is trimmed, then loses every
    // leading "{" and every trailing "}", so " {call p($a)} " becomes "call p($a)".
    if (token == "{") {
        s = std::string(Trim(s));
        size_t b = s.find_first_not_of('{');
        s.erase(0, b == std::string::npos ? s.size() : b);
        size_t e = s.find_last_not_of('}');
        s.erase(e == std::string::npos ? 0 : e + 1);
    }
    std::ptrdiff_t pos = ReadToken(s, 0, token);
    // A first word of "call" makes the next token the procedure name, and the text is wrapped back
    // in braces, so "call p($a)" and "{call p($a)}" both end as "{call p($a)}".
    const bool bCall = pos >= 0 && SameName(token, "call");
    if (bCall) {
        ReadToken(s, pos, strProcedure);
        s = "{" + s + "}";
    }
    // When the driver can report parameter types (procedure columns for a call, described
    // parameters otherwise), a reference without an explicit type keeps nType unset.
    const bool bDriverDescribes = bCall ? info.bProcedureColumns : info.bDescribeParam;

    std::vector<_FLD_INFO> arrFound;
    size_t nSearch = 0;
    for (;;) {
        const size_t m = FindReferenceMarker(s, nSearch);
        if (m == std::string::npos) break;
        const char cMarker = s[m];
        if (cMarker == '&' || cMarker == '@') {
            strError = GetErrorText(kErrInvalidReference, std::string(1, cMarker));
            return false;
        }
        size_t nNameBegin = m + 1;
        while (nNameBegin < s.size() && IsBlank(s[nNameBegin])) ++nNameBegin;
        size_t nNameEnd = nNameBegin;
        while (nNameEnd < s.size() && !IsNameEnd(s[nNameEnd])) ++nNameEnd;
        const std::string strName = s.substr(nNameBegin, nNameEnd - nNameBegin);
        // The marker and its name become a single "?". The search resumes just after it, so
        // replaced text is never scanned again.
        s.replace(m, nNameEnd - m, "?");
        nSearch = m + 1;

        _FLD_INFO param;
        param.strColumn = strName;
        param.strValue = strName;
        const MarkerTarget target = TargetOf(cMarker, lists);
        param.nRefKind = target.nKind;
        const _FLD_INFO* pReferenced = nullptr;
        // A '^' reference names nothing, so it gets no lookup and no index, and pReferenced stays
        // null.
        if (cMarker != '^') {
            int nIndex = -1;
            if (target.pList)
                nIndex = target.bByCode ? FindParameter(*target.pList, strName) : FindColumn(*target.pList, strName);
            // A name missing from its list, or a kind whose list the caller left null, fails with
            // that list's own error.
            if (nIndex < 0) {
                strError = GetErrorText(target.nNotFound, strName);
                return false;
            }
            param.nRefIndex = nIndex;
            pReferenced = &(*target.pList)[static_cast<size_t>(nIndex)];
        }

        // An explicit type part: "(" type ["," size ["," decimals]] ")".
        const size_t nAfter = m + 1;
        // The type part is read from just after the new "?": "$qty(int,10)" has become "?(int,10)"
        // by this point.
        std::ptrdiff_t p = ReadToken(s, static_cast<std::ptrdiff_t>(nAfter), token);
        if (p >= 0 && token == "(") {
            std::string strType, strSize, strDecimals;
            p = ReadToken(s, p, strType);
            p = ReadToken(s, p, token);
            if (token == ",") {
                p = ReadToken(s, p, strSize);
                p = ReadToken(s, p, token);
                if (token == ",") {
                    p = ReadToken(s, p, strDecimals);
                    p = ReadToken(s, p, token);
                }
            }
            // A missing ")" fails, and so does text that runs out before one.
            if (p < 0 || token != ")") {
                strError = GetErrorText(kErrParameterSyntax, strName);
                return false;
            }
            // The type name is looked up upper-cased; 0 means no such type.
            const int nType = TypeFromName(ToUpperText(strType));
            if (nType == 0) {
                strError = GetErrorText(kErrUnknownType, strType);
                return false;
            }
            int nMapped = 0;
            // The type must map to one the connection supports (info.arrTypes), and the mapped
            // type is the one stored.
            if (!MapToSupportedType(info.arrTypes, nType, nMapped)) {
                strError = GetErrorText(kErrParameterTypeConversion, strName);
                return false;
            }
            param.nType = nMapped;
            // atoi gives 0 for an absent size or decimals part.
            param.nSize = std::atoi(strSize.c_str());
            param.nDecimals = std::atoi(strDecimals.c_str());
            // Removes the type part, from after the "?" through the ")", so the driver sees only
            // "?".
            s.erase(nAfter, static_cast<size_t>(p) - nAfter);
        } else if (!bDriverDescribes && pReferenced) {
            // With DefType off, a reference that names something but has no type the driver can
            // report is an error.
            if (!lists.bDefType) {
                strError = GetErrorText(kErrTypeByReference, strName);
                return false;
            }
            int nMapped = 0;
            if (!MapToSupportedType(info.arrTypes, pReferenced->nType, nMapped)) {
                // The message names the profile parameter for ':' and the column for every other
                // marker.
                strError = cMarker == ':' ? GetErrorText(kErrParameterTypeConversion, pReferenced->strColumn)
                                          : GetErrorText(kErrColumnTypeConversion, pReferenced->strColumn);
                return false;
            }
            param.nType = nMapped;
            param.nSize = pReferenced->nSize;
            param.nDecimals = pReferenced->nDecimals;
        }
        // Lookups and checks run even when pParams is null; only the collecting is skipped.
        if (pParams) arrFound.push_back(std::move(param));
    }
    if (pParams) *pParams = std::move(arrFound);
    strText = std::move(s);
    return true;
}

bool ConvertMessageMarkers(std::string& strText, std::vector<_FLD_INFO>& arrParams, std::string& strError) {
    arrParams.clear();
    std::string s = strText;
    RemoveQuestionMarks(s);
    size_t pos = 0;
    for (;;) {
        // All nine marker characters are found here, and only ':', '$' and '~' are accepted.
        size_t m = s.find_first_of("^:&$~#!%@", pos);
        if (m == std::string::npos) break;
        const char cMarker = s[m];
        if (m + 1 < s.size() && s[m + 1] == cMarker) {
            // "$$" becomes "$", and pos moves past the character kept so it is not read again. For
            // example "100%%" becomes "100%".
            s.erase(m, 1);  // a doubled marker stands for itself
            pos = m + 1;
            continue;
        }
        if (cMarker != ':' && cMarker != '$' && cMarker != '~') {
            // A failed call returns no parameters, even those found before the bad marker.
            arrParams.clear();
            strError = GetErrorText(kErrInvalidReference, std::string(1, cMarker));
            return false;
        }
        size_t nNameBegin = m + 1;
        while (nNameBegin < s.size() && IsBlank(s[nNameBegin])) ++nNameBegin;
        size_t nNameEnd = nNameBegin;
        while (nNameEnd < s.size() && !IsNameEnd(s[nNameEnd])) ++nNameEnd;
        // A marker with no name after it, or with the next reference after
        // it ("Товар $код: $наименование"), is a character of the text.
        if (nNameEnd == nNameBegin || std::string_view("^:&$~#!%@").find(s[nNameBegin]) != std::string_view::npos) {
            pos = m + 1;
            continue;
        }
        _FLD_INFO param;
        param.strColumn = s.substr(nNameBegin, nNameEnd - nNameBegin);
        param.strValue = param.strColumn;
        // Empty lists are passed here only to get the kind; no name is looked up.
        param.nRefKind = TargetOf(cMarker, MarkerLists{}).nKind;
        // Every message reference is bound as VARCHAR(254) with a character buffer one byte larger
        // than that size.
        param.nType = SQL_VARCHAR;
        param.nSize = 254;
        param.value.Allocate(SQL_C_CHAR, 255);
        arrParams.push_back(std::move(param));
        s.replace(m, nNameEnd - m, "?");
        pos = m + 1;
    }
    strText = std::move(s);
    return true;
}

}  // namespace koldar

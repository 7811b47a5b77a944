/*
 * Keeps the profile list in memory and in the store's profile list key. Load reads Count and the
 * PPL texts from one snapshot of the key. StoreEntry and DeleteEntry each change the store in one
 * UpdateRegFile call, working on the key as stored at that moment rather than on the loaded list.
 * StoreEntry leaves the in-memory list as it was, while DeleteEntry replaces it with what it
 * wrote.
 */
#include "config/profile_list.h"

#include <algorithm>
#include <climits>

#include "config/nocase.h"
#include "config/reg_store.h"
#include "config/settings.h"

namespace koldar {

CProfileList ProfileList;

namespace {

// Leading decimal number of a text (spaces and a sign allowed before it, the
// rest ignored); 0 when there is none; clamped to the int32 range.
int32_t LeadingNumber(std::string_view s) {
    // Example: "  -7,x" gives -7; in "99999999999" the value stops at 2^31, which clamps to
    // INT32_MAX, while its negative is exactly INT32_MIN.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool bNegative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) bNegative = s[i++] == '-';
    int64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        if (n > INT32_MAX) n = int64_t{INT32_MAX} + 1;
    }
    if (bNegative) n = -n;
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// The index is left out, so an entry that moved to another number still matches.
bool SamePpl(const _PPL& a, const _PPL& b) {
    return a.nPplType == b.nPplType && a.strPplFile == b.strPplFile && a.strPplName == b.strPplName;
}

// The list as stored in a key of a document (null key: empty list).
std::vector<_PPL> ReadList(const _REG_KEY* pKey) {
    uint32_t nCount = 0;
    ReadKeyDword(pKey, "Count", nCount, 0);
    // Damaged counts above kMaxPplCount are cut down before the reserve.
    nCount = std::min(nCount, kMaxPplCount);
    std::vector<_PPL> list;
    list.reserve(nCount);
    std::string strText;  // keeps its content when a value is missing
    for (uint32_t i = 0; i < nCount; ++i) {
        int32_t nIndex = static_cast<int32_t>(i);
        ReadKeyString(pKey, PplValueName(nIndex), strText);
        list.push_back(ParsePplText(nIndex, strText));
    }
    return list;
}

}  // namespace

_PPL ParsePplText(int32_t nIndex, std::string_view strText) {
    _PPL ppl;
    ppl.nPplIndex = nIndex;
    size_t first = strText.find(',');
    size_t second = first == std::string_view::npos ? first : strText.find(',', first + 1);
    // The type is read whenever there is at least one comma. Example: "2,x" gives type 2, an empty
    // file and the whole "2,x" as name; "1,a.ppl,Name, B" gives type 1, file "a.ppl", name "Name,
    // B".
    if (first != std::string_view::npos) ppl.nPplType = LeadingNumber(strText.substr(0, first));
    if (second == std::string_view::npos) {
        ppl.strPplName = std::string(strText);
    } else {
        ppl.strPplFile = std::string(strText.substr(first + 1, second - first - 1));
        ppl.strPplName = std::string(strText.substr(second + 1));
    }
    return ppl;
}

// ParsePplText reads back the same three parts as long as the file name holds no comma.
std::string FormatPplText(int32_t nType, std::string_view strFile, std::string_view strName) {
    std::string text = std::to_string(nType);
    text += ',';
    text += strFile;
    text += ',';
    text += strName;
    return text;
}

std::string PplValueName(int32_t nIndex) { return "PPL" + std::to_string(nIndex); }

void CProfileList::Load() {
    // One snapshot of the whole key gives one consistent list even while
    // another instance writes the store.
    CRegKey key;
    key.Open(HKEY_LOCAL_MACHINE, kProfileListKey);
    m_arrPpl = ReadList(key.Data());
}

int CProfileList::FindByFile(std::string_view strFile) const {
    // The first match wins; later entries with the same file are never returned.
    for (size_t i = 0; i < m_arrPpl.size(); ++i)
        if (EqualNoCase(m_arrPpl[i].strPplFile, strFile)) return static_cast<int>(i);
    return -1;
}

std::vector<_PPL> CProfileList::EntriesOfType(int32_t nType) const {
    std::vector<_PPL> out;
    for (const auto& ppl : m_arrPpl)
        if (ppl.nPplType == nType) out.push_back(ppl);
    return out;
}

int CProfileList::StoreEntry(int nIndex, int32_t nType, std::string_view strFile, std::string_view strName) {
    std::string strText = FormatPplText(nType, strFile, strName);
    // Whether the entry exists is judged against the loaded list, not the stored count.
    bool bExisting = nIndex >= 0 && static_cast<size_t>(nIndex) < m_arrPpl.size();
    int nWritten = -1;
    bool bOk = UpdateRegFile(HKEY_LOCAL_MACHINE, [&](_REG_DOCUMENT& doc) {
        _REG_KEY& key = FindOrAddRegKey(doc, RegKeyPath(HKEY_LOCAL_MACHINE, kProfileListKey));
        _REG_VALUE value;
        if (bExisting) {
            // Rewriting an existing entry leaves Count as it is.
            nWritten = nIndex;
        } else {
            // A new entry goes after the last one in the store, which another
            // instance may have lengthened since this list was loaded.
            uint32_t nCount = 0;
            ReadKeyDword(&key, "Count", nCount, 0);
            // A full list returns before nWritten is set, so StoreEntry answers -1 whatever
            // UpdateRegFile does with the false.
            if (nCount >= kMaxPplCount) return false;
            nWritten = static_cast<int>(nCount);
            value.nKind = RegKind::Dword;
            value.strName = "Count";
            value.nDword = nCount + 1;
            SetRegValue(key, value);
        }
        value.nKind = RegKind::String;
        value.strName = PplValueName(nWritten);
        value.strText = strText;
        SetRegValue(key, value);
        return true;
    });
    return bOk && nWritten >= 0 ? nWritten : -1;
}

bool CProfileList::DeleteEntry(int nIndex) {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrPpl.size()) return false;
    // The entry is copied now because the list is read again from the store inside the change.
    const _PPL victim = m_arrPpl[static_cast<size_t>(nIndex)];
    std::vector<_PPL> remaining;
    bool bRemoved = false;
    bool bOk = UpdateRegFile(HKEY_LOCAL_MACHINE, [&](_REG_DOCUMENT& doc) {
        std::string path = RegKeyPath(HKEY_LOCAL_MACHINE, kProfileListKey);
        remaining = ReadList(FindRegKey(doc, path));
        // Normally the stored entry under that number is the one shown; when
        // another instance has changed the list since, the first equal entry is.
        auto it = remaining.end();
        if (static_cast<size_t>(nIndex) < remaining.size() && SamePpl(remaining[static_cast<size_t>(nIndex)], victim))
            it = remaining.begin() + nIndex;
        else it = std::find_if(remaining.begin(), remaining.end(), [&](const _PPL& p) { return SamePpl(p, victim); });
        if (it == remaining.end()) return false;
        remaining.erase(it);
        bRemoved = true;

        // The key and any keys below it are removed and rebuilt, so no stale PPL value with a
        // higher number survives. Example: deleting entry 1 of four writes Count 3, and the old
        // PPL2 and PPL3 become PPL1 and PPL2.
        DeleteRegKeyTree(doc, path);
        _REG_KEY& key = FindOrAddRegKey(doc, path);
        _REG_VALUE count;
        count.nKind = RegKind::Dword;
        count.strName = "Count";
        count.nDword = static_cast<uint32_t>(remaining.size());
        SetRegValue(key, count);
        for (size_t i = 0; i < remaining.size(); ++i) {
            _PPL& ppl = remaining[i];
            ppl.nPplIndex = static_cast<int32_t>(i);
            _REG_VALUE value;
            value.nKind = RegKind::String;
            value.strName = PplValueName(ppl.nPplIndex);
            value.strText = FormatPplText(ppl.nPplType, ppl.strPplFile, ppl.strPplName);
            // The rebuilt key starts empty, so values are appended without looking for one of the
            // same name.
            key.arrValues.push_back(std::move(value));
        }
        return true;
    });
    // When the entry was no longer in the store, the loaded list stays as it was.
    if (!bOk || !bRemoved) return false;
    // The loaded list now matches the store, including changes other instances had made.
    m_arrPpl = std::move(remaining);
    return true;
}

}  // namespace koldar

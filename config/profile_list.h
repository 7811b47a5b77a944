// The list of known profiles, kept in the profile list key of the store as
// "Count" and one text "PPL<i>" per entry: type, comma, file name, comma, name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koldar {

// Profile types, the items of the type box of the profile card.
enum : int32_t { kPplTransfer = 0, kPplImport = 1, kPplExport = 2 };

struct _PPL {
    int32_t nPplIndex = 0;   // position in the list, the number in its value name
    int32_t nPplType = 0;    // kPplTransfer, kPplImport, kPplExport
    std::string strPplFile;  // file name without directory
    std::string strPplName;  // name shown to the user
};

// An entry from its stored text. The type is the decimal number before the
// first comma (0 when missing), the file name lies between the first two
// commas, the name is everything after the second one; with fewer than two
// commas the file name is empty and the name is the whole text.
_PPL ParsePplText(int32_t nIndex, std::string_view strText);
// The stored text of an entry.
std::string FormatPplText(int32_t nType, std::string_view strFile, std::string_view strName);

// Value name of entry `nIndex`: "PPL" and the number.
std::string PplValueName(int32_t nIndex);

// More entries than this in "Count" are taken as this many, so a damaged
// count cannot exhaust memory.
constexpr uint32_t kMaxPplCount = 100000;

class CProfileList {
public:
    // Replaces the content with the list in the store. A missing entry repeats
    // the text of the entry before it; a missing key gives an empty list.
    void Load();

    // Index of the first entry whose file name equals `strFile` apart from
    // letter case, or -1.
    int FindByFile(std::string_view strFile) const;

    // The entries of one type, in list order.
    std::vector<_PPL> EntriesOfType(int32_t nType) const;

    // Writes one entry. An index of an existing entry rewrites its value; any
    // other index (-1) adds a new entry after the last stored one and raises
    // "Count", both in one change of the store. The in-memory list is brought
    // up to date by the next Load. Returns the index written, -1 on failure.
    int StoreEntry(int nIndex, int32_t nType, std::string_view strFile, std::string_view strName);

    // Removes entry `nIndex` and renumbers the entries after it, rewriting the
    // whole key in one change of the store; the in-memory list becomes the
    // remaining entries. The profile file is left alone.
    bool DeleteEntry(int nIndex);

    const std::vector<_PPL>& Entries() const { return m_arrPpl; }
    size_t size() const { return m_arrPpl.size(); }
    bool empty() const { return m_arrPpl.empty(); }
    const _PPL& operator[](size_t i) const { return m_arrPpl[i]; }
    auto begin() const { return m_arrPpl.begin(); }
    auto end() const { return m_arrPpl.end(); }

private:
    std::vector<_PPL> m_arrPpl;
};

// The process-wide profile list.
extern CProfileList ProfileList;

}  // namespace koldar

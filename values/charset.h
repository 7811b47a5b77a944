// The character set in which one data source passes its texts, and the
// conversion of texts between it and the program's UTF-8. UTF-8 needs no
// conversion, only a check; Windows-1251 and 866 go through the program's
// own tables; any other set through iconv.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

class CCharset {
public:
    // UTF-8 until Open says otherwise.
    CCharset() = default;

    // Names a character set as a server, a driver or a user spells it
    // ("UTF8", "utf8mb4", "WIN1251", "cp1251", "windows-1251", "KOI8-R",
    // "latin1" ...). False, with a message naming it, when it is not known.
    bool Open(std::string_view strName, std::string& strError);

    bool IsUtf8() const { return m_kind == Kind::Utf8; }
    // The name as given to Open ("UTF-8" by default).
    const std::string& Name() const { return m_strName; }

    // Bytes of this set into UTF-8. False when they are no text of this set;
    // strError then names the first byte that is not.
    bool Decode(std::string_view in, std::string& out, std::string& strError) const;
    // A text into this set. False when the set lacks one of its characters;
    // strError then names the character.
    bool Encode(std::string_view utf8, std::string& out, std::string& strError) const;
    // Decode for messages (a driver's error text): never fails; a byte that
    // is no text of this set is shown as "<0xFF>".
    std::string DecodeLenient(std::string_view in) const;

private:
    enum class Kind { Utf8, Win1251, Oem866, Iconv };
    Kind m_kind = Kind::Utf8;
    std::string m_strName = "UTF-8";
    std::string m_strIconv;  // iconv's name of the set, Kind::Iconv only
};

}  // namespace koldar

/*
 * Maps a character-set name to one of four conversion paths and converts texts between that set
 * and UTF-8. Open folds the name and picks a kind; Decode, Encode and DecodeLenient then dispatch
 * on that kind. They use the UTF-8 check, the program's code-page tables, or a fresh iconv
 * descriptor per call. A failed Open leaves the object as UTF-8 named "UTF-8", so later calls
 * still work.
 */
#include "values/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "values/codepage.h"
#include "values/text_utf8.h"

namespace koldar {
namespace {

// Example: "Windows-1251" folds to "windows1251" and "UTF_8" to "utf8"; only ASCII capitals are
// lowered.
std::string Folded(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ') continue;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return out;
}

std::string ByteName(unsigned char c) {
    char sz[8];
    // Example: byte 255 gives "0xFF"; the 8-byte buffer holds its four characters and the
    // terminator.
    std::snprintf(sz, sizeof sz, "0x%02X", static_cast<unsigned>(c));
    return sz;
}

// One iconv conversion of a whole text; iconv descriptors are not shared
// between threads, so each call opens its own.
bool IconvAll(const std::string& strFrom, const std::string& strTo, std::string_view in, std::string& out,
              size_t& nBadAt) {
    iconv_t cd = iconv_open(strTo.c_str(), strFrom.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        nBadAt = 0;
        return false;
    }
    // Output starts at four bytes per input byte plus slack. On E2BIG the loop doubles it and
    // rebuilds pOut from its offset, because resize may move the buffer.
    out.assign(in.size() * 4 + 16, '\0');
    char* pIn = const_cast<char*>(in.data());
    size_t nIn = in.size();
    char* pOut = out.data();
    size_t nOut = out.size();
    bool bOk = true;
    while (nIn > 0) {
        // Any other error, such as an invalid or incomplete sequence, stops the loop with nIn
        // still counting the bytes not consumed.
        if (iconv(cd, &pIn, &nIn, &pOut, &nOut) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                const size_t nUsed = static_cast<size_t>(pOut - out.data());
                out.resize(out.size() * 2);
                pOut = out.data() + nUsed;
                nOut = out.size() - nUsed;
                continue;
            }
            bOk = false;
            break;
        }
    }
    // Where iconv reports characters it could not map exactly (it returns
    // their count), the conversion is not exact either.
    if (bOk && iconv(cd, nullptr, nullptr, &pOut, &nOut) == static_cast<size_t>(-1)) bOk = false;
    // nBadAt is the offset of the first byte iconv did not consume. After a failed final flush it
    // equals in.size(), one past the end.
    nBadAt = in.size() - nIn;
    out.resize(static_cast<size_t>(pOut - out.data()));
    iconv_close(cd);
    return bOk;
}

}  // namespace

bool CCharset::Open(std::string_view strName, std::string& strError) {
    const std::string f = Folded(strName);
    // The name is kept as given, not folded, so messages show the caller's spelling.
    m_strName = std::string(strName);
    m_strIconv.clear();
    if (f == "utf8" || f == "utf8mb4" || f == "utf8mb3" || f == "unicode") {
        m_kind = Kind::Utf8;
    } else if (f == "win1251" || f == "cp1251" || f == "windows1251") {
        m_kind = Kind::Win1251;
    } else if (f == "win866" || f == "cp866" || f == "ibm866" || f == "alt") {
        m_kind = Kind::Oem866;
    } else {
        // MySQL's "latin1" (in any case) is Windows-1252; PostgreSQL's names
        // mostly are iconv's.
        m_kind = Kind::Iconv;
        // Any other name goes to iconv as given, so iconv's own spelling rules apply. The
        // descriptor is opened only to test the name and is closed at once.
        m_strIconv = f == "latin1" ? "WINDOWS-1252" : std::string(strName);
        iconv_t cd = iconv_open("UTF-8", m_strIconv.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            strError = "Неизвестная кодировка: " + m_strName;
            // On failure the object falls back to UTF-8, so it stays usable.
            m_kind = Kind::Utf8;
            m_strName = "UTF-8";
            return false;
        }
        iconv_close(cd);
    }
    return true;
}

bool CCharset::Decode(std::string_view in, std::string& out, std::string& strError) const {
    switch (m_kind) {
        case Kind::Utf8: {
            size_t nBad = 0;
            // Example: the bytes 'a', 0xFF, 'b' fail at index 1, and the message names 0xFF at
            // position 2, counting from 1.
            if (!koldar::IsUtf8(in, &nBad)) {
                strError = "байт " + ByteName(static_cast<unsigned char>(in[nBad])) + " в позиции " +
                           std::to_string(nBad + 1) + " не является текстом в кодировке " + m_strName;
                return false;
            }
            out.assign(in);
            return true;
        }
        // The single-byte tables give a code point for every byte, so these two cases never fail.
        case Kind::Win1251: out = ToUtf8(in, CodePage::Win1251); return true;
        case Kind::Oem866: out = ToUtf8(in, CodePage::Oem866); return true;
        case Kind::Iconv: {
            size_t nBad = 0;
            if (IconvAll(m_strIconv, "UTF-8", in, out, nBad)) return true;
            // When only the final flush failed, nBad is past the end and the byte name is left
            // empty.
            strError = "байт " + (nBad < in.size() ? ByteName(static_cast<unsigned char>(in[nBad])) : "") +
                       " в позиции " + std::to_string(nBad + 1) + " не является текстом в кодировке " + m_strName;
            return false;
        }
    }
    return false;
}

bool CCharset::Encode(std::string_view utf8, std::string& out, std::string& strError) const {
    std::string strBad;
    switch (m_kind) {
        // The text is taken to be UTF-8 already and is copied without a check.
        case Kind::Utf8: out.assign(utf8); return true;
        case Kind::Win1251:
        case Kind::Oem866:
            if (FromUtf8Exact(utf8, m_kind == Kind::Win1251 ? CodePage::Win1251 : CodePage::Oem866, out, &strBad))
                return true;
            break;
        case Kind::Iconv: {
            size_t nBad = 0;
            if (IconvAll("UTF-8", m_strIconv, utf8, out, nBad)) return true;
            size_t i = nBad;
            // The failed character is read from the offset where iconv stopped. At the end of the
            // text, or where the bytes are not valid UTF-8, the message shows "?".
            const char32_t u = nBad < utf8.size() ? NextCodePoint(utf8, i) : kBadUtf8;
            strBad = u == kBadUtf8 ? "?"
                                   : "\"" + std::string(utf8.substr(nBad, i - nBad)) + "\" (" + CodePointName(u) + ")";
            break;
        }
    }
    strError = "символа " + strBad + " нет в кодировке " + m_strName;
    return false;
}

std::string CCharset::DecodeLenient(std::string_view in) const {
    std::string out, strError;
    // The byte-by-byte path below is taken only for text that Decode refuses.
    if (Decode(in, out, strError)) return out;
    // Byte by byte: what is UTF-8 stays, the rest is shown by its value.
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        const size_t nAt = i;
        // The fallback tests UTF-8, not the opened set. For the single-byte code pages it is never
        // reached, and for an iconv set a valid UTF-8 run passes through as it stands.
        if (NextCodePoint(in, i) == kBadUtf8) out += "<" + ByteName(static_cast<unsigned char>(in[nAt])) + ">";
        else out.append(in.substr(nAt, i - nAt));
    }
    return out;
}

}  // namespace koldar

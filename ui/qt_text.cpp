/*
 * Converts between UTF-8 std::string and QString, and translates program texts through the global
 * Resources table. Load reads a tab-separated Windows-1251 file, a source text and its translation
 * on each line, keeping entries with "%1" as patterns and the rest as exact texts. Translate tries
 * the whole text as an exact text, then each line alone, where a line may match a pattern whose
 * insertions are copied into the translation. Tr, TrQ and TrIn wrap Translate for Qt; with no
 * table loaded a text comes back as it was.
 */
#include "ui/qt_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <fstream>
#include <sstream>
#include <vector>

#include "values/codepage.h"

namespace koldar {

CResourceSet Resources;

// The byte count is passed, so the view need not end in a zero byte.
QString ToQ(std::string_view str) { return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size())); }

std::string FromQ(const QString& str) {
    QByteArray bytes = str.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

namespace {

// Only backslash-n and backslash-t become a newline and a tab; any other backslash stays as
// written.
std::string Unescape(const std::string& str) {
    std::string out;
    for (size_t i = 0; i < str.size(); ++i) {
        if (str[i] == '\\' && i + 1 < str.size() && str[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (str[i] == '\\' && i + 1 < str.size() && str[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += str[i];
        }
    }
    return out;
}

}  // namespace

bool CResourceSet::Load(const std::string& strPath) {
    // Released first, so a failed load leaves an empty, unloaded table rather than the previous
    // one.
    Release();
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return false;
    std::string strLine;
    while (std::getline(in, strLine)) {
        // The CR is dropped so CR LF files work, then the line is converted from Windows-1251 to
        // UTF-8.
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        strLine = ToUtf8(strLine, CodePage::Win1251);
        // Empty lines, lines starting with "#" and lines without a tab are skipped; everything
        // after the first tab, further tabs included, is the translation.
        if (strLine.empty() || strLine[0] == '#') continue;
        size_t nTab = strLine.find('\t');
        if (nTab == std::string::npos) continue;
        std::string strRus = Unescape(strLine.substr(0, nTab));
        std::string strEng = Unescape(strLine.substr(nTab + 1));
        // Only "%1" makes an entry a pattern; a later line with the same source text replaces the
        // earlier one.
        if (strRus.find("%1") != std::string::npos) m_mapPatterns[strRus] = strEng;
        else m_mapTexts[strRus] = strEng;
    }
    // Reaching the end of the file ends the loop normally; only a read error fails the load.
    if (in.bad()) {
        Release();
        return false;
    }
    m_bLoaded = true;
    return true;
}

void CResourceSet::Release() {
    m_bLoaded = false;
    m_mapTexts.clear();
    m_mapPatterns.clear();
}

namespace {

// Matches a line against a pattern with insertions "%1" to "%9": the text
// before the first insertion and after the last one must begin and end the
// line; an insertion between two texts runs to the first occurrence of the
// text after it. `arrValues[n]` receives the text of "%n".
bool MatchPattern(const std::string& strPattern, const std::string& strLine, std::string (&arrValues)[10]) {
    // The pattern is cut into literal pieces, one more than its insertions: "File %1 line %2"
    // gives the pieces "File ", " line ", "" and the numbers 1, 2.
    std::vector<std::string> arrTexts(1);
    std::vector<int> arrNumbers;
    for (size_t i = 0; i < strPattern.size(); ++i) {
        if (strPattern[i] == '%' && i + 1 < strPattern.size() && strPattern[i + 1] >= '1' && strPattern[i + 1] <= '9') {
            arrNumbers.push_back(strPattern[i + 1] - '0');
            arrTexts.emplace_back();
            ++i;
        } else {
            arrTexts.back() += strPattern[i];
        }
    }
    const std::string& strHead = arrTexts.front();
    const std::string& strTail = arrTexts.back();
    // A pattern without insertions never matches, nor does a line shorter than head and tail
    // together.
    if (arrNumbers.empty() || strLine.size() < strHead.size() + strTail.size()) return false;
    if (strLine.compare(0, strHead.size(), strHead) != 0) return false;
    if (strLine.compare(strLine.size() - strTail.size(), strTail.size(), strTail) != 0) return false;
    size_t nPos = strHead.size();
    const size_t nEnd = strLine.size() - strTail.size();
    for (size_t k = 0; k < arrNumbers.size(); ++k) {
        size_t nNext = nEnd;
        size_t nAfter = nEnd;
        // Each insertion but the last runs to the first occurrence of the next piece at or after
        // nPos; an empty piece between two insertions, as in "%1%2", makes the match fail.
        if (k + 1 < arrNumbers.size()) {
            const std::string& strBetween = arrTexts[k + 1];
            nNext = strLine.find(strBetween, nPos);
            if (strBetween.empty() || nNext == std::string::npos || nNext > nEnd) return false;
            nAfter = nNext + strBetween.size();
        }
        // Catches a middle piece that runs into the tail: pattern "%1ab%2b" against "ab" finds
        // "ab" at 0, so nPos becomes 2 while the last insertion would end at 1.
        if (nNext < nPos) return false;
        // A digit used twice keeps the later value.
        arrValues[arrNumbers[k]] = strLine.substr(nPos, nNext - nPos);
        nPos = nAfter;
    }
    return true;
}

}  // namespace

std::string CResourceSet::TranslateLine(const std::string& strLine) const {
    auto it = m_mapTexts.find(strLine);
    if (it != m_mapTexts.end()) return it->second;
    // A text with no exact entry takes the first pattern the loop meets that matches.
    for (const auto& [strRus, strEng] : m_mapPatterns) {
        std::string arrValues[10];
        if (!MatchPattern(strRus, strLine, arrValues)) continue;
        std::string strOut;
        for (size_t i = 0; i < strEng.size(); ++i) {
            if (strEng[i] == '%' && i + 1 < strEng.size() && strEng[i + 1] >= '1' && strEng[i + 1] <= '9') {
                // A number the pattern did not capture inserts empty text.
                strOut += arrValues[strEng[i + 1] - '0'];
                ++i;
            } else {
                strOut += strEng[i];
            }
        }
        return strOut;
    }
    // An untranslated line comes back unchanged, which is how Translate tells that nothing
    // matched.
    return strLine;
}

std::string CResourceSet::Translate(const std::string& strText) const {
    if (!m_bLoaded || strText.empty()) return strText;
    auto it = m_mapTexts.find(strText);
    if (it != m_mapTexts.end()) return it->second;
    // A message with its inner message on the next lines: each line alone
    // (a pattern line takes the rest of the text as its insertion).
    std::string strOut;
    size_t nStart = 0;
    // The "<=" lets a text ending in a newline get a final empty line, so "a\n" comes back with
    // its newline.
    while (nStart <= strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        std::string strLine = strText.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        std::string strTrans = TranslateLine(strLine);
        // When a line has no translation and more lines follow, the text from this line to the end
        // is tried as one, for patterns whose insertion spans lines; a match ends the result
        // there.
        if (strTrans == strLine && nEnd != std::string::npos) {
            // "Message:\n%1" entries: the line and everything after it.
            std::string strRest = strText.substr(nStart);
            std::string strWhole = TranslateLine(strRest);
            if (strWhole != strRest) return strOut + strWhole;
        }
        strOut += strTrans;
        if (nEnd == std::string::npos) break;
        strOut += '\n';
        nStart = nEnd + 1;
    }
    return strOut;
}

QString Tr(std::string_view strUtf8) { return ToQ(Resources.Translate(std::string(strUtf8))); }

QString ProgramDataFile(const QString& strName) {
    const QString strDir = QCoreApplication::applicationDirPath();
    const QString strBeside = strDir + "/" + strName;
    if (QFileInfo::exists(strBeside)) return strBeside;
    // Looks beside the executable first, then in ../share/koldar; when neither exists, the path
    // beside the executable is returned.
    const QString strShared = QDir::cleanPath(strDir + "/../share/koldar/" + strName);
    return QFileInfo::exists(strShared) ? strShared : strBeside;
}

QString TrIn(std::string_view strContext, std::string_view strUtf8) {
    // The key is the context, "|" and the text; when Translate returns it unchanged, including
    // with no table loaded, the plain text is translated instead.
    const std::string strKey = std::string(strContext) + "|" + std::string(strUtf8);
    const std::string strOut = Resources.Translate(strKey);
    return strOut != strKey ? ToQ(strOut) : Tr(strUtf8);
}

QString TrQ(const std::string& strText) { return ToQ(Resources.Translate(strText)); }

}  // namespace koldar

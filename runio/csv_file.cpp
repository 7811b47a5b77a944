#include "runio/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/replace_file.h"
#include "config/paths.h"
#include "values/text_utf8.h"

namespace koldar {

std::string CsvField(std::string_view strText) {
    if (strText.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(strText);
    std::string out = "\"";
    for (char c : strText) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string CsvValue(const std::optional<std::string>& value) {
    if (!value) return {};
    return value->empty() ? std::string("\"\"") : CsvField(*value);
}

bool SameExistingFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

CCsvFile::~CCsvFile() {
    std::string strIgnored;
    Close(strIgnored);
}

bool CCsvFile::Open(const std::string& strPath, std::string_view strHeader, std::string& strError, bool bWin1251) {
    m_strPath = strPath;
    m_bWin1251 = bWin1251;
    m_bStdout = strPath == "-";
    // Written beside its place and renamed over it at the end: a file of the
    // same name stays whole until the new one is.
    if (!m_bStdout && !m_file.Open(strPath, strError)) return false;
    m_bFailed = false;
    m_strBuffer.clear();
    m_strHeader = strHeader;
    m_arrShownNames.clear();
    m_bHeaderWritten = false;
    // The header waits for the first row, whose columns it names; a file
    // without rows gets it at Close.
    if (!m_bWin1251 && !m_bStdout) m_strBuffer = "\xEF\xBB\xBF";
    return true;
}

void CCsvFile::WriteHeader(const std::vector<std::string>& names) {
    std::string strLine = m_strHeader;
    for (const std::string& strName : names) strLine += "," + CsvField(strName);
    WriteLine(strLine);
    m_arrShownNames = names;
    m_bHeaderWritten = true;
}

void CCsvFile::WriteRow(std::string_view strFields, const CsvColumns& columns) {
    if (!IsOpen()) return;
    // A row without values of its own (one that could not be read) goes
    // under whatever header stands above it.
    if (!m_bHeaderWritten || (!columns.arrNames.empty() && columns.arrNames != m_arrShownNames))
        WriteHeader(columns.arrNames);
    std::string strLine(strFields);
    for (const auto& value : columns.arrValues) strLine += "," + CsvValue(value);
    WriteLine(strLine);
}

void CCsvFile::WriteLine(std::string_view strLine) {
    if (!IsOpen()) return;
    m_strBuffer += strLine;
    m_strBuffer += "\r\n";
    if (m_strBuffer.size() >= 1 << 16) Flush();
}

void CCsvFile::Flush() {
    if (!IsOpen() || m_strBuffer.empty()) return;
    const std::string strBytes = m_bWin1251 ? FromUtf8Escaped(m_strBuffer, CodePage::Win1251) : m_strBuffer;
    if (m_bStdout ? !WriteAll(STDOUT_FILENO, strBytes) : !m_file.Write(strBytes)) m_bFailed = true;
    m_strBuffer.clear();
}

bool CCsvFile::Close(std::string& strError) {
    if (!IsOpen()) return !m_bFailed;
    if (!m_bHeaderWritten) WriteHeader({});
    Flush();
    if (m_bStdout) {
        m_bStdout = false;
        if (m_bFailed) strError = "-: " + std::string(std::strerror(EIO));
    } else if (!m_file.Commit(strError)) {
        m_bFailed = true;
    }
    return !m_bFailed;
}

}  // namespace koldar

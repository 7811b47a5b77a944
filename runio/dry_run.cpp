#include "runio/dry_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

CDryRunFile::~CDryRunFile() {
    std::string strIgnored;
    Close(strIgnored);
}

bool CDryRunFile::Open(const std::string& strPath, std::string& strError, bool bUtf8) {
    m_strPath = strPath;
    m_bUtf8 = bUtf8;
    m_fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        strError = strPath + ": " + std::strerror(errno);
        return false;
    }
    m_bFailed = false;
    m_strBuffer = "job,action,key,changes\r\n";
    return true;
}

void CDryRunFile::WriteRow(std::string_view strJob, std::string_view strAction,
                           const std::vector<std::pair<std::string, std::string>>& keys,
                           const std::vector<Change>& changes) {
    if (m_fd < 0) return;
    std::string strKey, strChanges;
    for (const auto& [name, value] : keys) {
        if (!strKey.empty()) strKey += ' ';
        strKey += name + "=" + value;
    }
    for (const Change& c : changes) {
        if (!strChanges.empty()) strChanges += "; ";
        strChanges += c.strColumn + ": " + c.strOld + " -> " + c.strNew;
    }
    m_strBuffer += CsvField(strJob) + "," + std::string(strAction) + "," + CsvField(strKey) + "," +
                   CsvField(strChanges) + "\r\n";
    if (m_strBuffer.size() >= 1 << 16) Flush();
}

void CDryRunFile::Flush() {
    if (m_fd >= 0 && !m_strBuffer.empty() &&
        !WriteAll(m_fd, m_bUtf8 ? m_strBuffer : FromUtf8Escaped(m_strBuffer, CodePage::Win1251)))
        m_bFailed = true;
    m_strBuffer.clear();
}

bool CDryRunFile::Close(std::string& strError) {
    if (m_fd < 0) return !m_bFailed;
    Flush();
    if (::close(m_fd) != 0) m_bFailed = true;
    m_fd = -1;
    if (m_bFailed) strError = m_strPath + ": " + std::strerror(errno ? errno : EIO);
    return !m_bFailed;
}

}  // namespace koldar

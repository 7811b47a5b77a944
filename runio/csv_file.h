// A CSV file that a run writes beside the database: Windows-1251 (a character
// the code page lacks written "<U+00E9>") or UTF-8 with the option LogUtf8,
// CR LF line ends, RFC 4180 quoting. It is written beside its place and takes
// it only at Close, so that a file of that name stays whole until then.
#pragma once

#include <string>
#include <string_view>

#include "common/replace_file.h"

namespace koldar {

// Whether both paths name one existing file (by its identity, whatever the
// spelling of the paths).
bool SameExistingFile(const std::string& a, const std::string& b);

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view strText);

class CCsvFile {
public:
    CCsvFile() = default;
    ~CCsvFile();
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    // Starts the file with its header line (without its line end). The path
    // "-" is standard output. False with the reason in strError.
    bool Open(const std::string& strPath, std::string_view strHeader, std::string& strError, bool bUtf8);
    // One line of fields already made CSV (without its line end).
    void WriteLine(std::string_view strLine);
    // Flushes, closes and puts the file in its place; false when any write
    // failed (reason in strError; the file written is removed).
    bool Close(std::string& strError);
    bool IsOpen() const { return m_bStdout || m_file.IsOpen(); }
    const std::string& Path() const { return m_strPath; }

private:
    CReplacingFile m_file;   // written beside m_strPath, put there by Close
    bool m_bStdout = false;  // "-": the lines go to standard output as they come
    bool m_bUtf8 = false;
    bool m_bFailed = false;
    std::string m_strPath;
    std::string m_strBuffer;
    void Flush();
};

}  // namespace koldar

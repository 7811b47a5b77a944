// A CSV file that a run writes beside the database: UTF-8 starting with a
// byte order mark (so that a spreadsheet reads it as UTF-8), or with the
// option Csv1251 Windows-1251 as the protocol (a character the code page
// lacks written "<U+00E9>"); CR LF line ends, RFC 4180 quoting. A row's own
// values each take a field of their own after the fixed fields, named by a
// header line: the file's header line, and a new one before a row whose
// columns differ from those the last header named. It is written beside its
// place and takes it only at Close, so that a file of that name stays whole
// until then.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/replace_file.h"

namespace koldar {

// Whether both paths name one existing file (by its identity, whatever the
// spelling of the paths).
bool SameExistingFile(const std::string& a, const std::string& b);

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view strText);

// A value's field: NULL is an empty field, an empty text "" (quoted), any
// other text whole as CsvField makes it.
std::string CsvValue(const std::optional<std::string>& value);

// A row's own columns: their names and values (none: NULL).
struct CsvColumns {
    std::vector<std::string> arrNames;
    std::vector<std::optional<std::string>> arrValues;
    void Add(std::string strName, std::optional<std::string> value) {
        arrNames.push_back(std::move(strName));
        arrValues.push_back(std::move(value));
    }
};

class CCsvFile {
public:
    CCsvFile() = default;
    ~CCsvFile();
    CCsvFile(const CCsvFile&) = delete;
    CCsvFile& operator=(const CCsvFile&) = delete;

    // Starts the file; strHeader names the fixed fields of every row
    // (without its line end). The path "-" is standard output (no byte
    // order mark there). False with the reason in strError.
    bool Open(const std::string& strPath, std::string_view strHeader, std::string& strError, bool bWin1251);
    // One row: its fixed fields already made CSV and joined, then its own
    // columns, with a header line before it where they are not those the
    // last header line named.
    void WriteRow(std::string_view strFields, const CsvColumns& columns);
    // Flushes, closes and puts the file in its place; false when any write
    // failed (reason in strError; the file written is removed).
    bool Close(std::string& strError);
    bool IsOpen() const { return m_bStdout || m_file.IsOpen(); }
    const std::string& Path() const { return m_strPath; }

private:
    CReplacingFile m_file;   // written beside m_strPath, put there by Close
    bool m_bStdout = false;  // "-": the lines go to standard output as they come
    bool m_bWin1251 = false;
    bool m_bFailed = false;
    bool m_bHeaderWritten = false;  // the file's first line is out
    std::string m_strPath;
    std::string m_strHeader;                   // the fixed fields' names
    std::vector<std::string> m_arrShownNames;  // the columns the last header line named
    std::string m_strBuffer;
    void WriteLine(std::string_view strLine);
    void WriteHeader(const std::vector<std::string>& names);
    void Flush();
};

}  // namespace koldar

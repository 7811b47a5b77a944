// The file of the rows that failed in a run: one CSV line per failed row,
// in the conventions of the dry run's file, so that the rows can be found,
// fixed at their source and the run repeated. After the fixed fields the
// row's values follow, one field per column as a header line names them
// (NULL an empty field, an empty text ""):
//   job,key,values,message,id,name,qty
//   Товары,id=5,"id=5 name='Сыр' qty=NULL","Не удалось добавить запись: ...",5,Сыр,
// The key as the destination names the row; the values as the row read them
// (the source row, or of a destination row that was to be deleted the
// columns its deletion keeps). A row that could not be read at all has
// neither.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runio/csv_file.h"

namespace koldar {

class CRejectsFile {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // Starts the file (see CCsvFile): UTF-8 with a byte order mark, or with
    // bWin1251 (the option Csv1251) Windows-1251.
    bool Open(const std::string& strPath, std::string& strError, bool bWin1251 = false);
    // One row; `columns` holds its values whole, one field each.
    void WriteRow(std::string_view strJob, const Pairs& keys, const Pairs& values, std::string_view strMessage,
                  const CsvColumns& columns = {});
    bool Close(std::string& strError) { return m_file.Close(strError); }
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& Path() const { return m_file.Path(); }
    // Rows written since Open.
    int64_t Rows() const { return m_nRows; }

private:
    CCsvFile m_file;
    int64_t m_nRows = 0;
};

}  // namespace koldar

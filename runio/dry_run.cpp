/*
 * Joins a dry-run change into the four fixed CSV fields and hands the row's own values to
 * CCsvFile, which adds header lines where the columns change.
 */
#include "runio/dry_run.h"

namespace koldar {

std::string PairsText(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string strText;
    for (const auto& [name, value] : pairs) {
        // The pairs are separated by single spaces and are not quoted one by one: {id,5},{shop,2}
        // gives "id=5 shop=2".
        if (!strText.empty()) strText += ' ';
        strText += name + "=" + value;
    }
    return strText;
}

void CDryRunFile::WriteRow(std::string_view strJob, std::string_view strAction,
                           const std::vector<std::pair<std::string, std::string>>& keys,
                           const std::vector<Change>& changes, const CsvColumns& values) {
    std::string strChanges;
    for (const Change& c : changes) {
        if (!strChanges.empty()) strChanges += "; ";
        strChanges += c.strColumn + ": " + c.strOld + " -> " + c.strNew;
    }
    // The job, key and change texts pass through CsvField because they may hold commas or quotes;
    // the action is written as given.
    m_file.WriteRow(CsvField(strJob) + "," + std::string(strAction) + "," + CsvField(PairsText(keys)) + "," +
                        CsvField(strChanges),
                    values);
}

}  // namespace koldar

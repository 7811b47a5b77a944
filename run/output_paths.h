// Where a run may write a CSV file of its own (the dry run's, the failed
// rows'): a new name, "-" (standard output), or an existing regular file it
// may write that is none of the files the run keeps for itself. Checked
// before the first connection, so that a refused path changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koldar {

struct _APP_SETTINGS;
class CProtocolFiles;

// The files a run keeps for itself.
struct RunOwnFiles {
    std::vector<std::string> arrPaths;        // profile, settings stores, protocol, SQLite files
    std::vector<std::string> arrMessageDirs;  // DirLog and DirMsg, where message files lie
    std::string strFileMsg;                   // FileMsg, the end of a message file's name
};

// The files of a run of the profile `strProfile` whose connection strings
// are `arrConnect` (those the profile could be read for; may be empty).
RunOwnFiles OwnFilesOfRun(const std::string& strProfile, const _APP_SETTINGS& settings, const CProtocolFiles& files,
                          const std::vector<std::string>& arrConnect);

// The SQLite database files a connection string names, by its Database or
// by its data source's (odbc.ini), with their journal, WAL and shared-memory
// companions; empty for any other driver.
std::vector<std::string> SqliteFilesOf(std::string_view strConnect);

// Whether `strName` is the name of a message file of the program for the
// FileMsg `strFileMsg`: "%d-%m-%Y_%H-%M-%S_" (or "%d-%m-%Y_%H-%M-%S-N_")
// followed by FileMsg.
bool IsMessageFileName(std::string_view strName, std::string_view strFileMsg);

// Why `strPath` may not take the CSV file called `strWhat` ("Файл проверки",
// "Файл отклоненных строк"); empty when it may. `strOther` is the run's other
// CSV file (empty when none).
std::string OutputFileRefusal(const std::string& strPath, const std::string& strWhat, const RunOwnFiles& own,
                              const std::string& strOther);

}  // namespace koldar

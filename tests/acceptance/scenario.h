// The scenario folders of the acceptance tests and the comparisons they need.
//
// A scenario folder holds:
//   scenario.txt            settings, script and counters (key=value lines)
//   profile.ppl             the profile as the program stores it (Windows-1251,
//                           CR LF); %SOURCE% and %DEST% stand for the two
//                           connection strings
//   source.sql, dest.sql    statements that create and fill the source and the
//                           destination (UTF-8, sent as such; a statement ends
//                           with ";" at the end of a line)
//   expected_rows.txt       "> select ..." lines, each followed by the rows it
//                           must return (columns joined by "|")
//   expected_protocol.txt   the protocol file of the run, line by line
//   expected_messages.txt   the message file (import runs), when one is due
//   expected_boxes.txt      the message boxes shown, one line each, "\n" of
//                           the text written as " / "
// Expected lines are UTF-8: the protocol and message files, Windows-1251 on
// disk as the program writes them, are converted before they are compared;
// the rows come from a UTF-8 session. "{TS}" is the time stamp of the fixed clock,
// "{*}" inside a line matches any text, a line "{*}" any number of lines, and
// a line starting with "[SQLite] " or "[PostgreSQL] " applies only when the
// destination is that database.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "tests/support/test_db.h"

namespace koldar::accept {

using test::DbKind;

// The time stamp the tests' clock gives every protocol line.
inline constexpr const char* kFixedStamp = "05.03.2012 14:07:09: ";

// A run whose protocol goes to strDir + "/koldar.log" (operations written,
// types taken from the references): its settings, its files and the context
// that lends them to the run.
void SetUpRun(const std::string& strDir, _APP_SETTINGS& settings, std::unique_ptr<CProtocolFiles>& files,
              RunContext& ctx);

// Names of the scenario folders, sorted.
std::vector<std::string> ScenarioNames();
std::string ScenarioPath(const std::string& strName, const std::string& strFile);

std::string ReadFile(const std::string& strPath);
bool FileExists(const std::string& strPath);

// key=value lines; "#" starts a comment line.
std::map<std::string, std::string> ReadKeys(const std::string& strPath);

// Lines of an expected file that apply to `kind`, prefixes removed.
std::vector<std::string> ExpectedLines(const std::string& strText, DbKind kind);

// Statements of an SQL script.
std::vector<std::string> SqlStatements(const std::string& strUtf8);

// Makes the test's own connection to a database send and read UTF-8, as the
// program's connections do (the suite's PostgreSQL DSN sets another client
// encoding). False with the driver's text.
bool SpeakUtf8(test::TestDatabase& db, std::string* pError = nullptr);

// Rows of a query on a connection of the test's own, columns joined by "|",
// NULL as "<NULL>", decimal numbers without trailing zeros ("10.50" -> "10.5",
// "10.00" -> "10"); a PostgreSQL session is asked for UTF-8 first.
bool QueryRows(const std::string& strConnect, const std::string& strSql, std::vector<std::string>& rows,
               std::string& strError);

// Text lines of a file written by the program: checks that every line ends
// in CR LF and returns them as UTF-8 without the line ends.
bool FileLines(const std::string& strBytes, std::vector<std::string>& lines, std::string& strError);

// Whether `actual` matches the expected lines (wildcards as above). On a
// mismatch `strDiff` shows both sides.
bool MatchLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual, std::string& strDiff);

}  // namespace koldar::accept

// The character set of each open connection, where the program's UTF-8
// texts meet a data source. A connection's set is decided when it opens
// (CDbConnection): PostgreSQL and MariaDB/MySQL are asked for UTF-8, SQLite
// speaks it, and a connection string may name the set of a driver that
// cannot say it ("TextCharset=WINDOWS-1251"). Only connections in another
// set than UTF-8 are recorded; the statements allocated on them are
// recorded with them, so a function given a statement handle knows how to
// convert its SQL texts. A connection may also have a mark that its
// statements carry in their text (SetConnectionMark), by which a stop finds
// them on the server.
#pragma once

#include <sql.h>

#include <string>
#include <string_view>

#include "values/charset.h"

namespace koldar {

// The attribute of a connection string naming the character set of a
// driver's texts; the program takes it out before the driver sees it.
inline constexpr std::string_view kTextCharsetAttribute = "TextCharset";

// The name PostgreSQL gives a set named in a connection string (any case,
// with or without "-" and "_"): "WIN1251" for "windows-1251" or "cp1251",
// "WIN866" for "cp866", "ibm866" or "alt", "UTF8" for "utf-8", "WIN1252" for
// "latin1" (the program reads latin1 as Windows-1252), "KOI8R" for "koi8-r";
// any other name as it is (the server knows many). Empty for a name the
// server would not read as one word.
std::string PostgresEncodingName(std::string_view strCharset);

// Records the set of a connection (UTF-8 clears any record of the handle).
void SetConnectionCharset(SQLHDBC hdbc, const CCharset& charset);
// Forgets the set and the mark of a connection that closes.
void ForgetConnectionCharset(SQLHDBC hdbc) noexcept;
// Records the mark (an SQL comment, "/*...*/") that the statements of the
// connection carry from now on; empty clears it. Statements allocated
// before keep what they had.
void SetConnectionMark(SQLHDBC hdbc, std::string strMark);
// The set of a connection; UTF-8 when none is recorded.
CCharset ConnectionCharset(SQLHDBC hdbc);

// A statement allocated on hdbc takes the connection's set; freed, it is
// forgotten. Cheap when every connection speaks UTF-8.
void NoteStatement(SQLHSTMT hstmt, SQLHDBC hdbc) noexcept;
void ForgetStatement(SQLHSTMT hstmt) noexcept;

// Whether texts of the statement's connection are converted (its set is
// not UTF-8).
bool StatementConverts(SQLHSTMT hstmt);
// An SQL text for the driver of the statement's connection, converted in
// place. False when the connection's set lacks a character of it; strError
// then names it.
bool SqlForDriver(SQLHSTMT hstmt, std::string& strSql, std::string& strError);
// A new mark for a connection's statements: "/*koldar-stop " and 64 random
// bits in hex, "*/".
std::string NewStopMark();
// The statement that finds the statements carrying the mark that run on a
// MariaDB server (their query numbers) or a MySQL server (their sessions'
// numbers), the asking session's own left out.
std::string FindMarkedOnMariaSql(std::string_view strMark, bool bQueryNumbers);
// The text with the mark after its first word ("insert /*...*/ into ...");
// a text that does not begin with a word is left as it is.
std::string WithMark(std::string_view strSql, std::string_view strMark);
// A statement's SQL for the driver: with its connection's mark, if any,
// then converted as SqlForDriver does.
bool StatementForDriver(SQLHSTMT hstmt, std::string& strSql, std::string& strError);
// A text the driver of the statement's connection wrote (a message), as
// UTF-8; never fails.
std::string TextFromDriver(SQLHSTMT hstmt, std::string_view strText);

}  // namespace koldar

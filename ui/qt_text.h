// The edge between the program's texts (UTF-8) and Qt's strings, and
// the resource set the windows take their texts from: the built-in Russian
// texts, or the English text table when LangID asks for it.
#pragma once

#include <QString>
#include <map>
#include <string>
#include <string_view>

namespace koldar {

// The program's UTF-8 texts to a QString and back.
QString ToQ(std::string_view str);
std::string FromQ(const QString& str);

// The English resource set: a Windows-1251 text file (read into UTF-8) of lines
// «russian<TAB>english» (a "\n" inside a text written as the two characters
// \ and n; lines starting with "#" are comments). A Russian text that holds
// "%1" matches any text with something in its place.
class CResourceSet {
public:
    // Loads the table; false (and nothing loaded) when the file cannot be read.
    bool Load(const std::string& strPath);
    void Release();
    bool IsLoaded() const { return m_bLoaded; }
    // The English text of a Russian one, or the text itself when the table
    // is not loaded or has no entry: whole text first, then line by line.
    std::string Translate(const std::string& strText) const;

private:
    std::string TranslateLine(const std::string& strLine) const;
    bool m_bLoaded = false;
    std::map<std::string, std::string> m_mapTexts;
    std::map<std::string, std::string> m_mapPatterns;  // entries with "%1"
};

// The resource set of the process.
extern CResourceSet Resources;

// File name of the English set, looked for beside the executable.
inline constexpr const char* kEnglishResourceFile = "Koldar33enu.txt";

// A file shipped with the program (the English set, the user guide): beside
// the executable (a build), else in ../share/koldar/ from it (installed).
QString ProgramDataFile(const QString& strName);

// A program text written here in UTF-8 (the sources' encoding), as the
// current resource set shows it.
QString Tr(std::string_view strUtf8);
// A program text that reads differently by where it stands: the table's
// entry «context|text» when there is one, else the text as Tr gives it
// ("Параметры" is the options in the notification menu, the parameters in
// the parameters dialog).
QString TrIn(std::string_view strContext, std::string_view strUtf8);
// A text of the run or the engine, as the current set shows it.
QString TrQ(const std::string& strText);

}  // namespace koldar

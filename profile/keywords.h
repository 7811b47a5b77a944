// The words of the profile file for the codes of a job and the keywords of
// the command table.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

// Words as the writer puts them; a code outside its enumeration gives the word
// of code 0, which the reader reads back as that same code.
const char* SchemaWord(int nSchema);        // "COLUMNS", "COPY", "COMPLEX"
const char* ConvertWord(int nConvertText);  // "UNCHANGED", "OEMTOANSI", "ANSITOOEM"
const char* ProcessWord(int nProcess);      // "CREATE", "ADD", "REPLACE", "FULL"

// Code of a word, without regard to case; -1 for an unknown word.
int SchemaFromWord(std::string_view word);
int ConvertFromWord(std::string_view word);
int ProcessFromWord(std::string_view word);

// Keyword of an event code 1..12 ("OnStart" ... "ReChange"); empty otherwise.
const char* EventKeyword(int nEvent);

}  // namespace koldar

/*
 * Maps job codes to the words of the profile file and back, using fixed tables whose index is the
 * code. Event codes 1..12 map to command keywords by offset.
 */
#include "profile/keywords.h"

#include "profile/text.h"

namespace koldar {

namespace {

constexpr const char* kSchemaWords[] = {"COLUMNS", "COPY", "COMPLEX"};
constexpr const char* kConvertWords[] = {"UNCHANGED", "OEMTOANSI", "ANSITOOEM"};
constexpr const char* kProcessWords[] = {"CREATE", "ADD", "REPLACE", "FULL"};
constexpr const char* kEventKeywords[] = {"OnStart",  "OnEnd",    "CallExec", "CallBack", "OnInsert", "OnUpdate",
                                          "OnDelete", "ReInsert", "ReUpdate", "ReDelete", "OnChange", "ReChange"};

// Any code below 0 or at N and above gives the word of code 0, so a bad code written and read back
// becomes 0.
template <size_t N>
const char* WordOf(const char* const (&words)[N], int nCode) {
    return nCode >= 0 && static_cast<size_t>(nCode) < N ? words[nCode] : words[0];
}

// The word is upper-cased once and compared exactly with each capitalised entry. For example,
// "copy" gives "COPY", code 1; an unknown word gives -1.
template <size_t N>
int CodeOf(const char* const (&words)[N], std::string_view word) {
    const std::string upper = ToUpperText(word);
    for (size_t i = 0; i < N; ++i)
        if (upper == words[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace

const char* SchemaWord(int nSchema) { return WordOf(kSchemaWords, nSchema); }
const char* ConvertWord(int nConvertText) { return WordOf(kConvertWords, nConvertText); }
const char* ProcessWord(int nProcess) { return WordOf(kProcessWords, nProcess); }

int SchemaFromWord(std::string_view word) { return CodeOf(kSchemaWords, word); }
int ConvertFromWord(std::string_view word) { return CodeOf(kConvertWords, word); }
int ProcessFromWord(std::string_view word) { return CodeOf(kProcessWords, word); }

// Code n reads entry n - 1.
const char* EventKeyword(int nEvent) { return nEvent >= 1 && nEvent <= 12 ? kEventKeywords[nEvent - 1] : ""; }

}  // namespace koldar

#include "profile/reader.h"

#include "values/text_utf8.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "errors/errors.h"
#include "profile/keywords.h"
#include "profile/lookup.h"
#include "profile/text.h"

namespace koldar {

namespace {

constexpr int kErrDescription = 105;  // "Ошибка в описании:\n%1"
constexpr size_t npos = std::string_view::npos;

// Body of a section whose opening ends at `start`: up to the first "}" after
// it, without the character just before that brace (the writer always puts a
// line break there). Returns the position of the "}" or npos.
size_t CutBody(std::string_view text, size_t start, std::string_view& body) {
    const size_t close = text.find('}', start);
    if (close == npos) return npos;
    body = close > start ? text.substr(start, close - 1 - start) : std::string_view{};
    return close;
}

// A section that counts only when its opening is not at the very start of
// the text (a file always begins with the title comment).
bool FindSectionBody(std::string_view text, std::string_view opening, std::string_view& body) {
    const size_t pos = text.find(opening);
    if (pos == npos || pos == 0) return false;
    return CutBody(text, pos + opening.size(), body) != npos;
}

bool Reject(std::string& strError, const char* szElement) {
    strError = GetErrorText(kErrDescription, szElement);
    return false;
}

// The key and parenthesised elements of a Destination(...) or Detail(...) value.
void ParseTarget(std::string_view value, int& nProcess, std::string& strOwner, std::string& strTable,
                 std::string& strCondition, std::string& strColumns) {
    std::string word;
    if (GetKeyValue(value, "process", word)) {
        const int nCode = ProcessFromWord(word);
        if (nCode >= 0) nProcess = nCode;
    }
    GetKeyValue(value, "owner", strOwner);
    GetKeyValue(value, "table", strTable);
    GetParenValue(value, "condition", strCondition);
    GetParenValue(value, "columns", strColumns);
}

}  // namespace

std::string ToTextMode(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    size_t pos = 0;
    for (;;) {
        const size_t cr = bytes.find("\r\n", pos);
        if (cr == npos) {
            text.append(bytes.substr(pos));
            return text;
        }
        text.append(bytes.substr(pos, cr - pos));
        pos = cr + 1;  // the LF of the pair is copied with the next piece
    }
}

bool ParseJobSection(std::string_view body, _KOLDAR_INFO& job, std::string& strError) {
    std::string word;
    if (!GetParenValue(body, "Name", job.strJobName)) return Reject(strError, "<Name>");
    if (GetParenValue(body, "Schema", word)) {
        const int nCode = SchemaFromWord(word);
        if (nCode >= 0) job.nSchema = nCode;
    }
    if (GetParenValue(body, "ConvertText", word)) {
        const int nCode = ConvertFromWord(word);
        if (nCode >= 0) job.nConvertText = nCode;
    }
    GetParenValue(body, "Message", job.strMessage);
    if (!GetParenValue(body, "Source", job.strSource)) return Reject(strError, "<Source>");
    GetParenValue(body, "SubSQL", job.strSubSQL);
    std::string target;
    if (!GetParenValue(body, "Destination", target)) return Reject(strError, "<Destination>");
    ParseTarget(target, job.nProcess, job.strOwner, job.strTable, job.strCondition, job.strColumns);
    GetParenValue(body, "TabCommands", job.strTabCommands);
    if (GetParenValue(body, "Detail", target))
        ParseTarget(target, job.nSubProcess, job.strSubOwner, job.strSubTable, job.strSubCondition, job.strSubColumns);
    GetParenValue(body, "SubCommands", job.strSubCommands);
    return true;
}

bool ParseProfileText(std::string_view text, _PPL_DATA& data, std::vector<std::string>* parrRejected) {
    data = _PPL_DATA{};
    try {
        std::string_view body;
        if (FindSectionBody(text, "PARAMETERS{", body)) data.strParameters.assign(Trim(body));
        if (FindSectionBody(text, "CONNECT{", body)) {
            GetParenValue(body, "Source", data.strSource);
            GetParenValue(body, "Destination", data.strDestination);
        }

        constexpr std::string_view kJob = "KOLDAR{";
        size_t pos = text.find(kJob);
        while (pos != npos) {
            const size_t close = CutBody(text, pos + kJob.size(), body);
            if (close == npos) break;
            body = Trim(body);
            if (!body.empty()) {
                _KOLDAR_INFO job;
                std::string strError;
                if (ParseJobSection(body, job, strError)) data.arrJobs.push_back(std::move(job));
                else if (parrRejected) parrRejected->push_back(strError + ":\n" + std::string(body));
            }
            pos = text.find(kJob, close + 1);
        }
    } catch (const std::exception&) {
        data = _PPL_DATA{};
        return false;
    }
    return true;
}

bool ReadProfile(const std::string& strPath, _PPL_DATA& data, std::vector<std::string>* parrRejected,
                 std::string* pstrError) {
    try {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(strPath.c_str(), "rb"), &std::fclose);
        if (!file) return false;
        std::string bytes;
        char buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
        if (std::ferror(file.get()) != 0) return false;
        file.reset();

        // A profile is Windows-1251; one saved as UTF-8 by another editor
        // would be read as other characters, so it is refused by name.
        if (LooksLikeUtf8(bytes)) {
            if (pstrError)
                *pstrError = "Файл профиля " + strPath +
                             " записан в кодировке UTF-8; профили хранятся в кодировке Windows-1251";
            return false;
        }
        _PPL_DATA read;
        std::vector<std::string> rejected;
        if (!ParseProfileText(ToUtf8(ToTextMode(bytes), CodePage::Win1251), read, &rejected)) return false;
        data = std::move(read);
        if (parrRejected) parrRejected->insert(parrRejected->end(), rejected.begin(), rejected.end());
        return true;
    } catch (const std::exception&) {
        return false;  // out of memory on a huge file: nothing was changed
    }
}

}  // namespace koldar

#include "profile/writer.h"

#include "values/text_utf8.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "common/replace_file.h"
#include "profile/keywords.h"

namespace koldar {

namespace {

constexpr const char* kEol = "\r\n";

// Destination(...) or Detail(...): keys on the first line, then the
// condition and the field map each on a line of its own when present.
void AppendTarget(std::string& out, const char* szKeyword, int nProcess, const std::string& strOwner,
                  const std::string& strTable, const std::string& strCondition, const std::string& strColumns) {
    out += szKeyword;
    out += "(process=";
    out += ProcessWord(nProcess);
    out += " owner=" + strOwner + " table=" + strTable;
    if (!strCondition.empty()) out += "\r\ncondition(" + strCondition + ")";
    if (!strColumns.empty()) out += "\r\ncolumns(" + strColumns + ")";
    out += ")\r\n";
}

void AppendJob(std::string& out, const _KOLDAR_INFO& job) {
    const bool bComplex = job.nSchema == SCHEMA_COMPLEX;
    out += "KOLDAR{\r\n";
    out += "Name(" + job.strJobName + ")\r\n";
    out += std::string("Schema(") + SchemaWord(job.nSchema) + ")\r\n";
    out += std::string("ConvertText(") + ConvertWord(job.nConvertText) + ")\r\n";
    out += "Source(" + job.strSource + ")\r\n";
    if (bComplex) out += "SubSQL(" + job.strSubSQL + ")\r\n";
    out += "Message(" + job.strMessage + ")\r\n";
    AppendTarget(out, "Destination", job.nProcess, job.strOwner, job.strTable, job.strCondition, job.strColumns);
    if (bComplex)
        AppendTarget(out, "Detail", job.nSubProcess, job.strSubOwner, job.strSubTable, job.strSubCondition,
                     job.strSubColumns);
    if (!job.strTabCommands.empty()) out += "TabCommands(\r\n" + job.strTabCommands + ")\r\n";
    if (!job.strSubCommands.empty()) out += "SubCommands(\r\n" + job.strSubCommands + ")\r\n";
    out += "}\r\n";
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Writes all of `text` into an open file and closes it; true when every byte
// reached the file and it was closed without error.
bool WriteAndClose(FilePtr file, const std::string& text) {
    const bool bWritten = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    return std::fclose(file.release()) == 0 && bWritten;
}

// Whether the folder of a path takes no new file from this process.
bool FolderRefusesNewFiles(const std::string& strPath) {
    const size_t nSlash = strPath.rfind('/');
    const std::string strDir = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : strPath.substr(0, nSlash);
    return ::access(strDir.c_str(), W_OK) != 0 && errno == EACCES;
}

}  // namespace

std::string ComposeProfile(const std::string& strTitle, const _PPL_DATA& data) {
    std::string out;
    out += "// " + strTitle + kEol;
    out += "PARAMETERS{\r\n";
    if (!data.strParameters.empty()) out += data.strParameters + kEol;
    out += "}\r\n";
    out += "CONNECT{\r\n";
    out += "Source(" + data.strSource + ")\r\n";
    out += "Destination(" + data.strDestination + ")\r\n";
    out += "}\r\n";
    for (const _KOLDAR_INFO& job : data.arrJobs) AppendJob(out, job);
    return out;
}

bool WriteProfile(const std::string& strPath, const std::string& strTitle, const _PPL_DATA& data,
                  std::string* pstrError) {
    try {
        // The file is Windows-1251: a character the code page lacks cannot
        // be stored, and the profile is not written rather than changed.
        std::string text, strBad;
        if (!FromUtf8Exact(ComposeProfile(strTitle, data), CodePage::Win1251, text, &strBad)) {
            if (pstrError) *pstrError = "Символа " + strBad + " нет в кодировке Windows-1251 файла профиля " + strPath;
            return false;
        }
        // Through a temporary file beside the profile, created exclusively:
        // a failed write leaves the old profile whole, the profile keeps its
        // mode and owner, and a link planted under a temporary name is never
        // followed.
        std::string strError;
        CReplacingFile replacing;
        if (replacing.Open(strPath, strError)) {
            if (replacing.Write(text) && replacing.Commit(strError)) return true;
            replacing.Abandon();
            if (pstrError) *pstrError = strError;
            return false;
        }
        if (!FolderRefusesNewFiles(strPath)) {
            if (pstrError) *pstrError = strError;
            return false;
        }
        // No temporary file possible next to the target (a folder without
        // write permission, the profile itself writable): replace the file
        // in place, and where that fails (a full disk) put the old text
        // back, so that the profile is not left cut.
        std::string old;
        FilePtr in(std::fopen(strPath.c_str(), "rb"), &std::fclose);
        const bool bExisted = in != nullptr;
        if (in) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, in.get())) > 0;) old.append(buf, n);
            if (std::ferror(in.get())) return false;  // what is there cannot be kept: not touched
            in.reset();
        }
        FilePtr file(std::fopen(strPath.c_str(), "wb"), &std::fclose);
        if (!file) return false;
        if (WriteAndClose(std::move(file), text)) return true;
        // A profile that was not there before is not left behind cut.
        if (!bExisted) {
            std::remove(strPath.c_str());
            return false;
        }
        FilePtr back(std::fopen(strPath.c_str(), "wb"), &std::fclose);
        if (back) WriteAndClose(std::move(back), old);
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace koldar

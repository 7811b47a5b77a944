/*
 * The rules of the profile card without its window: public fields hold the list entry, the file's
 * content and a typed file name not yet checked, and three flags mark a new profile, a changed
 * entry and changed content. Load empties the card and reads the file into the fields. Save writes
 * the content when it changed, then stores the list entry when that changed. Commit applies a
 * pending typed name, then saves, optionally after asking. Refresh and NewProfile both commit
 * first, and every exchange with the person goes through m_ui.
 */
#include "editors/card_model.h"

#include <filesystem>
#include <vector>

#include "config/paths.h"
#include "config/settings.h"
#include "errors/errors.h"
#include "profile/lookup.h"
#include "profile/reader.h"
#include "profile/writer.h"

namespace koldar {

// Values go in as they stand, so ("src", "sa", "") gives "DSN=src;UID=sa;PWD=".
std::string BuildConnect(const std::string& strDsn, const std::string& strUid, const std::string& strPwd) {
    return "DSN=" + strDsn + ";UID=" + strUid + ";PWD=" + strPwd;
}

std::string CCardModel::FilePath() const { return PathInDir(ProfileDir(AppSettings), strFile); }
std::string CCardModel::SourceConnect() const { return BuildConnect(strSrcDsn, strSrcUid, strSrcPwd); }
std::string CCardModel::DestinationConnect() const { return BuildConnect(strDstDsn, strDstUid, strDstPwd); }

// With bNew all three flags are set, so the first Save writes the file and adds a list entry;
// otherwise the card starts unchanged and keeps its list index.
void CCardModel::Start(bool bNew) {
    bNewProfile = bEntryChanged = bContentChanged = bNew;
    bFileEdited = false;
    if (bNew) nListIndex = -1;
}

// Refresh commits first and reads the file named here only when that commit succeeds.
void CCardModel::OpenEntry(int nIndex, int nType, const std::string& strFileName, const std::string& strName) {
    nListIndex = nIndex;
    nProfileType = nType;
    strFile = strFileName;
    strProfileName = strName;
    // The file field shows the entry's name: nothing typed is pending.
    bFileEdited = false;
    Refresh();
}

// The file name, title, type, user and password fields are kept; ShowProfile lets the window
// redraw the emptied fields.
void CCardModel::Clear() {
    strLoadedFile.clear();
    strSrcDsn.clear();
    strDstDsn.clear();
    strParamText.clear();
    profile.strParameters.clear();
    profile.arrJobs.clear();
    m_ui.ShowProfile();
}

// Clear runs first, so a read that fails leaves an empty card with strLoadedFile empty rather than
// the old content.
bool CCardModel::Load() {
    Clear();
    bFileEdited = false;
    const std::string strPath = FilePath();
    std::vector<std::string> arrRejected;
    std::string strReadError;
    if (!ReadProfile(strPath, profile, &arrRejected, &strReadError)) {
        // The reader's own reason (a file in another encoding) names the file.
        m_ui.Warn(GetErrorText(kErrFileRead, strReadError.empty() ? strPath : strReadError));
        return false;
    }
    // Sections that are no jobs are shown one by one, as a run shows them.
    for (const std::string& strRejected : arrRejected) m_ui.Warn(strRejected);
    strParamText = profile.strParameters;
    // A key missing from a connection string leaves its field as it was.
    GetKeyValue(profile.strSource, "DSN", strSrcDsn);
    GetKeyValue(profile.strSource, "UID", strSrcUid);
    GetKeyValue(profile.strSource, "PWD", strSrcPwd);
    GetKeyValue(profile.strDestination, "DSN", strDstDsn);
    GetKeyValue(profile.strDestination, "UID", strDstUid);
    GetKeyValue(profile.strDestination, "PWD", strDstPwd);
    // Set only after a successful read; Save compares it with strFile before writing a new
    // profile.
    strLoadedFile = strFile;
    m_ui.ShowProfile();
    return true;
}

// A refused or failed commit returns before anything is reloaded. Load's result is not checked, so
// the flags are cleared even when the read fails.
void CCardModel::Refresh() {
    if (!Commit(true)) return;
    Load();
    bNewProfile = bEntryChanged = bContentChanged = false;
}

// Commit(false) saves without asking; false when that save did not succeed, and then the card is
// left as it was.
bool CCardModel::NewProfile() {
    if (!Commit(false)) return false;
    strFile.clear();
    strProfileName.clear();
    nProfileType = kPplTransfer;
    bFileEdited = false;
    Clear();
    nListIndex = -1;
    bNewProfile = bEntryChanged = bContentChanged = true;
    return true;
}

// For an existing profile strFile keeps the old name until CheckFileField accepts the typed one.
void CCardModel::FileTyped(const std::string& strText) {
    bEntryChanged = true;
    // A new profile takes the typed name as it is; an existing one checks it
    // when the field is left.
    if (bNewProfile) {
        strFile = strText;
        bFileEdited = false;
        return;
    }
    strFileText = strText;
    bFileEdited = true;
}

void CCardModel::SetProfileName(const std::string& strName) {
    strProfileName = strName;
    bEntryChanged = true;
}

void CCardModel::SetProfileType(int nType) {
    nProfileType = nType;
    bEntryChanged = true;
}

void CCardModel::SetSrcDsn(const std::string& s) {
    strSrcDsn = s;
    ContentChanged();
}
void CCardModel::SetSrcUid(const std::string& s) {
    strSrcUid = s;
    ContentChanged();
}
void CCardModel::SetSrcPwd(const std::string& s) {
    strSrcPwd = s;
    ContentChanged();
}
void CCardModel::SetDstDsn(const std::string& s) {
    strDstDsn = s;
    ContentChanged();
}
void CCardModel::SetDstUid(const std::string& s) {
    strDstUid = s;
    ContentChanged();
}
void CCardModel::SetDstPwd(const std::string& s) {
    strDstPwd = s;
    ContentChanged();
}

void CCardModel::SetParamText(const std::string& strText) {
    strParamText = strText;
    profile.strParameters = strText;
    ContentChanged();
}

// std::filesystem::exists is called with an error_code, so a path that cannot be checked counts as
// missing. On success the card takes the file's content, and the entry is marked changed because
// it now names another file.
bool CCardModel::CheckFileField() {
    if (!bFileEdited || bNewProfile) return true;
    // Cleared first: the message box takes the focus from the field, which
    // leaves it once more.
    bFileEdited = false;
    const std::string strPath = PathInDir(ProfileDir(AppSettings), strFileText);
    std::error_code ec;
    if (!std::filesystem::exists(strPath, ec)) {
        m_ui.Warn(GetErrorText(kErrFileNotFound, strPath));
        return false;
    }
    strFile = strFileText;
    Load();
    bEntryChanged = true;
    return true;
}

void CCardModel::ChooseFile(const std::string& strFileName) {
    strFile = strFileName;
    Load();
    bEntryChanged = true;
}

// Both checks come before any write. The content is written before the entry is stored, so a
// failed write leaves bEntryChanged set and the list untouched.
bool CCardModel::Save() {
    if (!bEntryChanged && !bContentChanged) return true;
    if (strFile.empty()) {
        m_ui.Warn(GetErrorText(kErrEnterFileName), CardField::File);
        return false;
    }
    if (strProfileName.empty()) {
        m_ui.Warn(GetErrorText(kErrEnterTitle), CardField::Name);
        return false;
    }
    if (bContentChanged) {
        profile.strSource = SourceConnect();
        profile.strDestination = DestinationConnect();
        const std::string strPath = FilePath();
        // A new profile never replaces another one's file unasked.
        std::error_code ec;
        // Asked only for a new profile whose file is not the one loaded into the card, so a file
        // picked with ChooseFile is written without the question.
        if (bNewProfile && strFile != strLoadedFile && std::filesystem::exists(strPath, ec) &&
            !m_ui.AskReplace(strPath))
            return false;
        std::string strWriteError;
        // The user's profile folder is made on the first save into it; a
        // DirPpl that is set is taken as it is.
        if (AppSettings.DirPpl.empty()) MakeDirs(ProfileDir(AppSettings));
        if (!WriteProfile(strPath, strProfileName, profile, &strWriteError)) {
            // A character the file's code page lacks is named; the old file stays.
            m_ui.Warn(GetErrorText(kErrFileWrite, strWriteError.empty() ? strPath : strWriteError));
            return false;
        }
        bContentChanged = false;
        strLoadedFile = strFile;
    }
    if (bEntryChanged) {
        // A new entry goes after the last one of the list; store errors are
        // not reported.
        const int nWritten = ProfileList.StoreEntry(bNewProfile ? -1 : nListIndex, nProfileType, strFile,
                                                    strProfileName);
        // A negative result from StoreEntry keeps the old index.
        if (nWritten >= 0) nListIndex = nWritten;
        bEntryChanged = false;
    }
    // Reached only when every changed part was stored; the window receives the entry as it now
    // stands.
    _PPL entry;
    entry.nPplIndex = nListIndex;
    entry.nPplType = nProfileType;
    entry.strPplFile = strFile;
    entry.strPplName = strProfileName;
    m_ui.EntrySaved(entry);
    bNewProfile = false;
    return true;
}

// Save's own result is ignored. The answer comes from the flags, so a failed check, a refused
// replace or a failed write all give false. "No" drops the changes only by clearing the flags, and
// nothing is reread.
bool CCardModel::Commit(bool bAsk) {
    if (bFileEdited && !bNewProfile && !CheckFileField()) return false;
    if (!bEntryChanged && !bContentChanged) return true;
    if (bAsk) {
        switch (m_ui.AskSave()) {
            case ICardUi::Answer::Cancel: return false;
            case ICardUi::Answer::No: bEntryChanged = bContentChanged = false; return true;
            case ICardUi::Answer::Yes: break;
        }
    }
    Save();
    return !bEntryChanged && !bContentChanged;
}

int CCardModel::AddJob(const _KOLDAR_INFO& job) {
    profile.arrJobs.push_back(job);
    ContentChanged();
    return static_cast<int>(profile.arrJobs.size()) - 1;
}

int CCardModel::InsertJob(int nFocused, const _KOLDAR_INFO& job) {
    const int nCount = static_cast<int>(profile.arrJobs.size());
    // With 3 jobs, nFocused -1 gives position 0, 5 gives 3 (the end) and 1 gives 1.
    const int nPos = nFocused < 0 || nFocused > nCount ? (nFocused < 0 ? 0 : nCount) : nFocused;
    profile.arrJobs.insert(profile.arrJobs.begin() + nPos, job);
    ContentChanged();
    return nPos;
}

bool CCardModel::ReplaceJob(int nIndex, const _KOLDAR_INFO& job) {
    if (nIndex < 0 || nIndex >= static_cast<int>(profile.arrJobs.size())) return false;
    profile.arrJobs[static_cast<size_t>(nIndex)] = job;
    ContentChanged();
    return true;
}

bool CCardModel::DeleteJob(int nFocused, int& nNewFocus) {
    const int nCount = static_cast<int>(profile.arrJobs.size());
    if (nFocused < 0 || nFocused >= nCount) return false;
    if (!m_ui.AskDelete()) return false;
    profile.arrJobs.erase(profile.arrJobs.begin() + nFocused);
    // With 3 jobs, deleting 2 focuses 1 and deleting 0 focuses 0; with a single job, nCount - 2
    // gives -1.
    nNewFocus = nFocused < nCount - 1 ? nFocused : nCount - 2;
    ContentChanged();
    return true;
}

}  // namespace koldar

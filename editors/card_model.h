// The rules of the profile card without its window: the card's state (the
// profile's list entry and the content of its file), loading, saving,
// committing and the job list. The window shows the state, hands every edit
// of a field to the setters below and implements ICardUi, through which the
// rules talk to the person.
#pragma once

#include <string>

#include "config/profile_list.h"
#include "profile/model.h"

namespace koldar {

// Fields of the card a message can send the focus to.
enum class CardField { None, File, Name };

// What the card needs from its window.
class ICardUi {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~ICardUi() = default;
    // "Сохранить изменения?" with Yes, No and Cancel.
    virtual Answer AskSave() = 0;
    // "Вы действительно хотите удалить?" with Yes and No; true on Yes.
    virtual bool AskDelete() = 0;
    // "Файл существует. Заменить?" with Yes and No, before a new profile is
    // written over the file `strPath`; true on Yes.
    virtual bool AskReplace(const std::string& strPath) = 0;
    // A warning box, after the focus went to `nFocus`.
    virtual void Warn(const std::string& strText, CardField nFocus = CardField::None) = 0;
    // A save has stored the profile: the entry for the list window.
    virtual void EntrySaved(const _PPL& entry) = 0;
    // The content was emptied or read anew: show every field and the jobs
    // with the first one focused.
    virtual void ShowProfile() {}
};

class CCardModel {
public:
    explicit CCardModel(ICardUi& ui) : m_ui(ui) {}

    // The list entry.
    std::string strFile;  // file name; the file is DirPpl followed by it
    std::string strProfileName;
    int nProfileType = kPplTransfer;
    // The content.
    std::string strParamText;
    std::string strSrcDsn, strSrcUid, strSrcPwd;
    std::string strDstDsn, strDstUid, strDstPwd;
    _PPL_DATA profile;
    // State.
    int nListIndex = -1;  // -1 until a new profile is saved
    bool bNewProfile = false;
    bool bEntryChanged = false;
    bool bContentChanged = false;
    // The file field holds typed text not yet checked (`strFileText`).
    bool bFileEdited = false;
    std::string strFileText;
    // The file whose content the card holds (read by Load), empty when none.
    std::string strLoadedFile;

    // Start: a new profile (every flag set, index -1) or an empty card.
    void Start(bool bNew);
    bool IsNew() const { return bNewProfile; }
    bool IsChanged() const { return bEntryChanged || bContentChanged; }
    // Takes a list entry and reads its profile (Refresh).
    void OpenEntry(int nIndex, int nType, const std::string& strFileName, const std::string& strName);

    // Empties the data-source names, the parameter text and the jobs; the
    // user and password fields keep their text.
    void Clear();
    // Reads DirPpl + strFile. False (after the message) when it cannot be read.
    bool Load();
    // Commit with the question, then Load; clears every flag.
    void Refresh();
    // Commit without the question, then an empty new profile.
    bool NewProfile();

    // Edits of the fields, each marking what it changes.
    void FileTyped(const std::string& strText);
    void SetProfileName(const std::string& strName);
    void SetProfileType(int nType);
    void SetSrcDsn(const std::string& s);
    void SetSrcUid(const std::string& s);
    void SetSrcPwd(const std::string& s);
    void SetDstDsn(const std::string& s);
    void SetDstUid(const std::string& s);
    void SetDstPwd(const std::string& s);
    // The parameters dialog returned a new text.
    void SetParamText(const std::string& strText);

    // The file field lost the focus after an edit: an existing file is
    // loaded and taken; a missing one is reported and the old name stays.
    // False only for a missing file.
    bool CheckFileField();
    // A file chosen with the file dialog (name without directory).
    void ChooseFile(const std::string& strFileName);

    // Saves what changed. False when a check or the write failed, or when
    // the person would not have a new profile replace an existing file
    // (nothing is written then).
    bool Save();
    // Applies a typed file name, then saves (after asking, with `bAsk`).
    // True when nothing is left unsaved.
    bool Commit(bool bAsk);

    // The connection strings the file receives and the job sheet works with.
    std::string SourceConnect() const;
    std::string DestinationConnect() const;

    // Jobs. Each marks the content changed.
    int AddJob(const _KOLDAR_INFO& job);
    // Before `nFocused` (at 0 when no job is focused); the new job's position.
    int InsertJob(int nFocused, const _KOLDAR_INFO& job);
    bool ReplaceJob(int nIndex, const _KOLDAR_INFO& job);
    // After the question: removes job `nFocused`; `nNewFocus` is the job to
    // focus then (-1 when none is left). False when nothing was removed.
    bool DeleteJob(int nFocused, int& nNewFocus);

    // The profile file of the card.
    std::string FilePath() const;

private:
    void ContentChanged() { bContentChanged = true; }
    ICardUi& m_ui;
};

// The connection string of the card's fields: "DSN=" name ";UID=" user
// ";PWD=" password, all three keys even when empty.
std::string BuildConnect(const std::string& strDsn, const std::string& strUid, const std::string& strPwd);

}  // namespace koldar

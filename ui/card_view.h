// The profile card: the form that edits one profile, its list entry (file,
// type, name) and its content (parameters, the two connections, the jobs).
// The rules live in CCardModel (editors/card_model.h); this window shows
// them, hands it every edit and answers its questions.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editors/card_model.h"
#include "ui/child_frame.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace koldar {

class CListPPLView;

// Control numbers of the card's form.
enum : int {
    IDC_PPL_FILE = 1038,
    IDC_PPL_FILE_BROWSE = 1059,
    IDC_PPL_TYPE = 1040,
    IDC_PPL_NAME = 1041,
    IDC_PPL_PARAMS = 1056,
    IDC_PPL_PARAMS_EDIT = 1057,
    IDC_PPL_SRC_DSN = 1082,
    IDC_PPL_SRC_UID = 1050,
    IDC_PPL_SRC_PWD = 1081,
    IDC_PPL_DST_DSN = 1084,
    IDC_PPL_DST_UID = 1051,
    IDC_PPL_DST_PWD = 1083,
    IDC_PPL_JOBS = 1042,
    IDC_PPL_OK = 1048,
    IDC_PPL_SAVE = 1052,
    IDC_PPL_CANCEL = 1049,
    IDC_PPL_JOB_ADD = 1097,
    IDC_PPL_JOB_INSERT = 1045,
    IDC_PPL_JOB_EDIT = 1047,
    IDC_PPL_JOB_DELETE = 1046
};

class CCardPPLView : public QWidget, public ICardUi, public IProfileView {
public:
    explicit CCardPPLView(QWidget* pParent = nullptr);
    ~CCardPPLView() override;

    // The job sheet and the parameters dialog (set by the main window).
    std::function<bool(QWidget*, _KOLDAR_INFO&, bool, const std::string&, const std::string&)> fnEditJob;
    std::function<bool(QWidget*, std::string&)> fnEditParameters;

    void SetListView(CListPPLView* pList) { m_pList = pList; }
    CListPPLView* ListView() const { return m_pList; }
    void SetActionsMenu(QMenu* pMenu) { m_pActionsMenu = pMenu; }

    // The operations of the list window.
    void Start(int nNew);
    bool IsNew() const { return m_model.IsNew(); }
    void OpenEntry(int nIndex, int nType, const std::string& strFile, const std::string& strName);
    int QueryClose() override;
    // Saves what it holds without asking and starts a new profile.
    void NewProfile();

    void OnCommand(int nId) override;
    bool IsCommandEnabled(int nId) const override;
    void Discard() override { m_bClosing = true; }

    // The buttons of the form.
    void AddJob();
    void InsertJob();
    void EditJob();
    void DeleteJob();
    void ChooseFile();
    void EditParameters();
    void OnOk();

    CCardModel& Model() { return m_model; }
    QWidget* Control(int nId) const;
    QLineEdit* FileEdit() const { return m_pFile; }
    QLineEdit* NameEdit() const { return m_pName; }
    QComboBox* TypeBox() const { return m_pType; }
    QComboBox* SourceBox() const { return m_pSrcDsn; }
    QComboBox* DestinationBox() const { return m_pDstDsn; }
    QTreeWidget* Jobs() const { return m_pJobs; }
    QPushButton* Button(int nId) const;
    // Every field, the job list and every button, in the order Tab walks them.
    std::vector<QWidget*> TabOrder() const;
    bool IsJobListActive() const { return m_bJobListActive; }

    // ICardUi.
    Answer AskSave() override;
    bool AskDelete() override;
    bool AskReplace(const std::string& strPath) override;
    void Warn(const std::string& strText, CardField nFocus) override;
    void EntrySaved(const _PPL& entry) override;
    void ShowProfile() override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    // Return presses OK (on a button: that button; in the job list: edits
    // the job), Escape presses "Отмена".
    void keyPressEvent(QKeyEvent* pEvent) override;
    // Tab and Shift+Tab go round the card's own controls in TabOrder().
    bool focusNextPrevChild(bool bNext) override;

private:
    void BuildForm();
    void ShowFields();
    void ShowJobs(int nFocus);
    void SetJobRow(int nRow);
    void UpdateTitle();
    void CloseWindow();
    void AfterJobButton();
    int FocusedJob() const;
    void FileEditFinished();

    CCardModel m_model;
    QString m_strTitle;
    QPointer<CListPPLView> m_pList;
    QMenu* m_pActionsMenu = nullptr;
    QLineEdit *m_pFile = nullptr, *m_pName = nullptr, *m_pParams = nullptr;
    QComboBox *m_pType = nullptr, *m_pSrcDsn = nullptr, *m_pDstDsn = nullptr;
    QLineEdit *m_pSrcUid = nullptr, *m_pSrcPwd = nullptr, *m_pDstUid = nullptr, *m_pDstPwd = nullptr;
    QTreeWidget* m_pJobs = nullptr;
    std::map<int, QPushButton*> m_mapButtons;
    bool m_bJobListActive = false;
    bool m_bClosing = false;
};

}  // namespace koldar

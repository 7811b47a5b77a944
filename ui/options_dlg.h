// The options dialog: four pages bound to a working copy of the options;
// OK takes them over into AppSettings, applies a changed language and saves
// every option.
#pragma once

#include <QDialog>
#include <QWidget>

#include "config/settings.h"

class QCheckBox;
class QSpinBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace koldar {

// Page "Основные": directories (each with a "..." button that picks one; an
// empty one shows the directory used in its place), files, the import and
// export profiles.
class CKoldarOptPage : public QWidget {
public:
    CKoldarOptPage(QWidget* pParent, const _APP_SETTINGS& s);
    void Store(_APP_SETTINGS& s) const;
    QLineEdit *pDirPpl, *pDirLog, *pFileLog, *pDirMsg, *pFileMsg;
    QToolButton *pBrowsePpl, *pBrowseLog, *pBrowseMsg;
    QCheckBox *pUseImp, *pUseExp;
    QComboBox *pPplImp, *pPplExp;
    QLabel *pImpName, *pExpName;
};

// Page "Обмен": the exchange options, kept and edited only.
class CKoldarExcPage : public QWidget {
public:
    CKoldarExcPage(QWidget* pParent, const _APP_SETTINGS& s);
    // False when an interval field holds no valid integer.
    bool IsValid() const;
    void Store(_APP_SETTINGS& s) const;
    QComboBox* pDepart;
    QLineEdit *pExcTime, *pIntTime, *pFileImp, *pFileExp, *pFileEmp, *pDirPut, *pDirGet, *pNameArc;
};

// Page "Обработка": the processing and trace switches.
class CKoldarPrcPage : public QWidget {
public:
    CKoldarPrcPage(QWidget* pParent, const _APP_SETTINGS& s);
    void Store(_APP_SETTINGS& s) const;
    QCheckBox *pDefType, *pAutoExc, *pDelFile, *pWriteOpr, *pWriteMsg, *pShowErr, *pTraceOpr, *pTraceCmd, *pTraceSel;
    QCheckBox* pLogUtf8;       // the protocol and message file in UTF-8, not Windows-1251
    QCheckBox* pCsv1251;       // the dry run's and rejects' CSV files in Windows-1251, not UTF-8 with a BOM
    QSpinBox* pBatchRows;      // rows written together; 1 every row on its own
    QSpinBox* pBatchKB;        // the most KB a batch holds (its values as read and as written)
    QCheckBox* pStrictValues;  // a value a conversion would change fails its row
    QCheckBox* pBulkLoad;      // batches of inserts into PostgreSQL by COPY
    QCheckBox* pSnapshot;      // REPLACE and FULL batches may use a view of the destination taken at the start
    QSpinBox* pLockWait;       // seconds a statement waits for a lock; 0 for ever
};

// Page "Интерфейс": language, start-up and window switches.
class CKoldarIntPage : public QWidget {
public:
    CKoldarIntPage(QWidget* pParent, const _APP_SETTINGS& s);
    void Store(_APP_SETTINGS& s) const;
    QComboBox* pLang;
    std::string strLangID;  // as last chosen in the list
    QCheckBox *pSplashW, *pMinimize, *pSysTray, *pSavePos, *pSaveMDI, *pMaxiMDI;
};

class CPropDlg : public QDialog {
public:
    // `resourcePath` is the English resource file for a language change.
    CPropDlg(QWidget* pParent, std::string strResourcePath);
    void accept() override;

    QTabWidget* Tabs() const { return m_pTabs; }
    CKoldarOptPage* OptPage() const { return m_pOpt; }
    CKoldarExcPage* ExcPage() const { return m_pExc; }
    CKoldarPrcPage* PrcPage() const { return m_pPrc; }
    CKoldarIntPage* IntPage() const { return m_pInt; }

private:
    std::string m_strResourcePath;
    QTabWidget* m_pTabs;
    CKoldarOptPage* m_pOpt;
    CKoldarExcPage* m_pExc;
    CKoldarPrcPage* m_pPrc;
    CKoldarIntPage* m_pInt;
    int m_nLastTab = 0;
};

// Language selection: the English set for "ENU" (any case), else the
// built-in texts. A set that cannot be loaded gives the warning with its
// file and LangID "RUS". After the options dialog the old set is released
// first and the note about restarting is shown.
void SelectLanguage(QWidget* pParent, _APP_SETTINGS& s, const std::string& strResourcePath, bool bAfterOptions);

}  // namespace koldar

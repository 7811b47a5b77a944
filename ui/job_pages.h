// The pages of the job property sheet: the source page, the table page
// (the destination table or the subtable) and the command page (of either).
// Each page takes its values from the job record, checks them when it is
// left and gives them back with Store; a page never opened gives its grid's
// text back exactly as it came.
#pragma once

#include <QComboBox>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "editors/grid_checks.h"
#include "editors/source_check.h"
#include "profile/model.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace koldar {

class CGridKit;

// A multi-line edit of a profile text: shown with plain line breaks, given
// back with CR LF, and exactly as it came while the user did not change it.
class CSqlTextEdit : public QPlainTextEdit {
public:
    CSqlTextEdit(QWidget* pParent, const std::string& strText);
    std::string Text() const;

private:
    std::string m_strOriginal;
    QString m_strShown;
};

// Page "Источник": name, schema, text conversion, message line, source query
// and sub-query. Leaving it checks the queries on the source.
class CKoldarGenPage : public QWidget {
public:
    CKoldarGenPage(QWidget* pParent, const _KOLDAR_INFO& job, const std::string& strSrcConnect);
    // The leave check; false keeps the page (its messages are shown).
    bool LeaveCheck();
    void Store(_KOLDAR_INFO& job) const;

    QLineEdit *pName, *pMessage;
    QComboBox *pSchema, *pConvert;
    CSqlTextEdit *pSource, *pSubSQL;

private:
    CCheckConnection m_source;
};

// The "Таблица:" drop-down: before it opens, the page fills its list.
class CTableCombo : public QComboBox {
public:
    explicit CTableCombo(QWidget* pParent) : QComboBox(pParent) {}
    void showPopup() override;
    std::function<void()> OnBeforePopup;
};

// Page " Приемник " (bSub false) or " Субтаблица " (bSub true).
class CKoldarTabPage : public QWidget {
public:
    CKoldarTabPage(QWidget* pParent, const _KOLDAR_INFO& job, bool bSub, const std::string& strDstConnect);
    ~CKoldarTabPage() override;
    // Fills the grid from the field-map text (once, when the page is first
    // shown); a syntax error is shown and the items read before it stay.
    void Open();
    bool IsOpened() const { return m_bOpened; }
    bool LeaveCheck();
    void Store(_KOLDAR_INFO& job) const;
    // Fills the table list from the destination (the drop-down's step).
    void FillTableList();

    std::vector<_MAP_ROW> Rows() const;
    CGridKit* Grid() const { return m_pGrid; }
    QLineEdit* pOwner;
    CTableCombo* pTable;
    QComboBox* pProcess;
    CSqlTextEdit* pCondition;
    QLabel* pLegend;  // the kinds of the "<-" column
    QPushButton *pAdd, *pInsert, *pDelete;

private:
    void AddRowAt(int nRow, const _MAP_ROW& row);
    void ApplyTypeRule(int nRow);
    bool CheckRow(int nRow);
    bool Report(const _CHECK_RESULT& result);
    void AddRow(bool bInsert);

    bool m_bSub;
    bool m_bOpened = false;
    std::string m_strColumns;
    CGridKit* m_pGrid;
    CCheckConnection m_destination;
};

// Page " Команды приемника " (bSub false) or " Команды субтаблицы ".
class CKoldarCmdPage : public QWidget {
public:
    CKoldarCmdPage(QWidget* pParent, const _KOLDAR_INFO& job, bool bSub);
    void Open();
    bool IsOpened() const { return m_bOpened; }
    bool LeaveCheck();
    void Store(_KOLDAR_INFO& job) const;

    std::vector<_CMD_ROW> Rows() const;
    CGridKit* Grid() const { return m_pGrid; }
    QPushButton *pAdd, *pInsert, *pDelete;

private:
    void AddRowAt(int nRow, const _CMD_ROW& row);
    bool CheckRow(int nRow);
    bool Report(const _CHECK_RESULT& result);
    void AddRow(bool bInsert);

    bool m_bSub;
    bool m_bOpened = false;
    std::string m_strCommands;
    CGridKit* m_pGrid;
};

// Height of a command row: two lines of a command in sight.
constexpr int kCommandRowHeight = 32;

}  // namespace koldar

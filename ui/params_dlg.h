// The parameters dialog: the parameter list of a profile as a grid of
// code, name, type and default value, with the checks of every cell and
// row; OK writes the rows back as the parameter text.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "editors/grid_checks.h"

class QPushButton;

namespace koldar {

class CGridKit;

class CKoldarParmDlg : public QDialog {
public:
    CKoldarParmDlg(QWidget* pParent, const std::string& strParamText);

    // Shows the syntax error of the text, when there was one, before the
    // dialog itself.
    int exec() override;
    void accept() override;

    // The text built on OK.
    const std::string& ResultText() const { return m_strResult; }
    std::vector<_PARAM_ROW> Rows() const;

    CGridKit* Grid() const { return m_pGrid; }
    QPushButton* AddButton() const { return m_pAdd; }
    QPushButton* InsertButton() const { return m_pInsert; }
    QPushButton* DeleteButton() const { return m_pDelete; }

private:
    // Shows a failed check and puts the focus on its cell; false then.
    bool Report(const _CHECK_RESULT& result);
    bool CheckFocusRow();
    void AddRow(bool bInsert);

    CGridKit* m_pGrid;
    QPushButton *m_pAdd, *m_pInsert, *m_pDelete;
    bool m_bParseFailed = false;
    std::string m_strResult;
};

// Opens the dialog on a parameter text; true on OK with the new text in
// strParamText, false (the text unchanged) on Cancel.
bool EditParameters(QWidget* pParent, std::string& strParamText);

}  // namespace koldar

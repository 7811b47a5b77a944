// The start dialog of an interactive run: the parameters' values in a grid
// with an editor per type, the jobs in a list with check marks. The rules
// (normalising, checks, defaults, what OK writes back) are the plain
// functions of run/start_values.h; this window only shows them.
#pragma once

#include <QDialog>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "profile/model.h"
#include "run/start_values.h"

class QTableWidget;
class QListWidget;
class QPushButton;
class QLineEdit;
class QCheckBox;

namespace koldar {

// Editor of a value cell, chosen by the parameter's type when editing
// begins; an edited text that fails the value check is refused with a box.
class CStartValueDelegate : public QStyledItemDelegate {
public:
    CStartValueDelegate(const std::vector<_FLD_INFO>& params, QWidget* pDialog);
    QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* pEditor, const QModelIndex& index) const override;
    void setModelData(QWidget* pEditor, QAbstractItemModel* pModel, const QModelIndex& index) const override;
    void destroyEditor(QWidget* pEditor, const QModelIndex& index) const override;

    // Ends an edit in progress; false when its text was refused.
    bool FinishEdit();

private:
    int TypeOf(const QModelIndex& index) const;
    const std::vector<_FLD_INFO>& m_params;
    QWidget* m_pDialog;
    mutable QWidget* m_pOpenEditor = nullptr;
    mutable QModelIndex m_openIndex;
    mutable bool m_bRefused = false;
};

class CKoldarStartDlg : public QDialog {
public:
    CKoldarStartDlg(QWidget* pOwner, const std::string& strTitle, std::vector<_KOLDAR_INFO>& jobs,
                    std::vector<_FLD_INFO>& params);

    // The controls as they stand.
    StartDialogState State() const;

    QTableWidget* Grid() const { return m_pGrid; }
    QListWidget* Jobs() const { return m_pJobs; }
    QPushButton* CheckAllButton() const { return m_pCheckAll; }
    QPushButton* UncheckAllButton() const { return m_pUncheckAll; }
    QLineEdit* RejectsEdit() const { return m_pRejects; }
    // The file chosen for the rows that fail (the file system's spelling);
    // empty for none.
    std::string RejectsFile() const;
    QCheckBox* DryRunCheck() const { return m_pDryRun; }
    QLineEdit* DryRunEdit() const { return m_pDryRunFile; }
    // The file of a dry run when "Пробный запуск" is checked (the file
    // system's spelling); empty for a real run.
    std::string DryRunFile() const;

    void accept() override;

private:
    void SetAll(bool bCheck);

    std::vector<_KOLDAR_INFO>& m_jobs;
    std::vector<_FLD_INFO>& m_params;
    QTableWidget* m_pGrid;
    QListWidget* m_pJobs;
    CStartValueDelegate* m_pDelegate;
    QPushButton *m_pCheckAll, *m_pUncheckAll;
    QLineEdit* m_pRejects;
    QCheckBox* m_pDryRun;
    QLineEdit* m_pDryRunFile;
};

}  // namespace koldar

// The parameters dialog and the job property sheet driven through their
// grids and buttons; the source page's check and the table drop-down on a
// real SQLite database, and on a data source nobody answers.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/profile_list.h"
#include "config/reg_store.h"
#include "config/settings.h"
#include "errors/errors.h"
#include "modal_script.h"
#include "tests/support/test_db.h"
#include "ui/card_view.h"
#include "ui/grid_kit.h"
#include "ui/job_pages.h"
#include "ui/job_sheet.h"
#include "ui/list_view.h"
#include "ui/main_frame.h"
#include "ui/params_dlg.h"
#include "ui/qt_text.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::ModalScript;

// A data source that the tests expect to get no answer from. The unreachable-destination test
// checks that the box shows this string with its password masked and never in clear.
constexpr const char* kUnreachable = "DSN=koldar_pg_down;UID=nobody;PWD=Secret77";

// Types a text into the open editor of a cell and hands it in.
bool TypeInto(CGridKit* pGrid, int nRow, int nColumn, const QString& strText) {
    pGrid->EditCell(nRow, nColumn);
    // Read before the plain-text branch. A cell with a multi-line editor leaves this null, which
    // does no harm because that branch returns first.
    auto* pEdit = qobject_cast<QLineEdit*>(pGrid->Delegate()->OpenEditor());
    // Multi-line cells, such as the command text on the command page, open a QPlainTextEdit. Line
    // breaks typed there reach the saved text, as the ColumnsJob test shows.
    if (auto* pPlain = qobject_cast<QPlainTextEdit*>(pGrid->Delegate()->OpenEditor())) {
        pPlain->setPlainText(strText);
        return pGrid->FinishEdit();
    }
    // Any other editor fails the test here and returns false; FinishEdit is not called.
    EXPECT_NE(pEdit, nullptr);
    if (!pEdit) return false;
    pEdit->setText(strText);
    return pGrid->FinishEdit();
}

// Chooses a value in the list of a cell as a click in the drop-down would.
void Choose(CGridKit* pGrid, int nRow, int nColumn, const char* szValue) {
    pGrid->EditCell(nRow, nColumn);
    auto* pCombo = qobject_cast<QComboBox*>(pGrid->Delegate()->OpenEditor());
    ASSERT_NE(pCombo, nullptr);
    // The value is looked up by item data, not by the shown text, so it must be the code the grid
    // stores, for example "integer" or "VA".
    const int n = pCombo->findData(QString::fromUtf8(szValue));
    ASSERT_GE(n, 0) << szValue;
    pCombo->setCurrentIndex(n);
    // setCurrentIndex alone does not emit `activated`, so it is emitted here. That is the signal a
    // click in the list sends, and the grid hands the value in on it.
    emit pCombo->activated(n);
    EXPECT_FALSE(pGrid->IsEditing());
}

// Declared here so the tests above its definition can use it; the body follows AltKey further
// down.
bool HasFocus(QWidget* p);

// Pumps the event loop in 10 ms waits until every step of the script has acted, giving up after
// 500 waits (about 5 s) without failing. Callers check Done() themselves. It is needed where the
// box or window comes from a posted event rather than from the call itself.
void WaitFor(const ModalScript& script) {
    for (int i = 0; i < 500 && !script.Done(); ++i) QTest::qWait(10);
}

TEST(ParametersDialog, EditAddInsertAndTheChecks) {
    CKoldarParmDlg dlg(nullptr, "I cnt(Rows)=10, D day(Date)");
    dlg.show();
    CGridKit* pGrid = dlg.Grid();
    ASSERT_EQ(pGrid->RowCount(), 2);
    EXPECT_EQ(pGrid->FocusRow(), 0);
    EXPECT_EQ(pGrid->FocusColumn(), kParamCode);
    EXPECT_EQ(pGrid->Text(1, kParamType), "d");
    EXPECT_TRUE(TypeInto(pGrid, 0, kParamName, "Count"));
    EXPECT_EQ(pGrid->Text(0, kParamName), "Count");

    // A refused text keeps its editor open and the cell its old text.
    {
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        // The box opens inside FinishEdit, and the script's timer answers it from the box's own
        // event loop. That is why Done() is already true on the next line, with no WaitFor.
        EXPECT_FALSE(TypeInto(pGrid, 1, kParamCode, "2day"));
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.arrBoxTexts.size(), 1u);
        EXPECT_EQ(script.arrBoxTexts[0], "Недопустимое значение:\n2day");
        EXPECT_EQ(script.arrBoxCaptions[0], "Параметры");
        // After a refusal the editor stays open, so the same QLineEdit can be fetched and
        // corrected below without calling EditCell again.
        EXPECT_TRUE(pGrid->IsEditing());
        EXPECT_EQ(pGrid->Text(1, kParamCode), "day");
        auto* pEdit = qobject_cast<QLineEdit*>(pGrid->Delegate()->OpenEditor());
        ASSERT_NE(pEdit, nullptr);
        pEdit->setText("day2");
        EXPECT_TRUE(pGrid->FinishEdit());
        EXPECT_EQ(pGrid->Text(1, kParamCode), "day2");
    }

    // "Добавить" appends a "char" row; the next one first checks it.
    dlg.AddButton()->click();
    ASSERT_EQ(pGrid->RowCount(), 3);
    EXPECT_EQ(pGrid->FocusRow(), 2);
    EXPECT_EQ(pGrid->Text(2, kParamType), "char");
    {
        // Three answers are queued, one for each refusal below. They are used in order, and each
        // is recorded in arrBoxTexts.
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        script.AnswerBox(QMessageBox::Ok);
        script.AnswerBox(QMessageBox::Ok);
        // Row 2 was just appended with an empty code, so a second Add is refused first. No row is
        // added, and RowCount stays 3.
        dlg.AddButton()->click();  // no code
        pGrid->SetText(2, kParamCode, "cnt");
        // "cnt" equals row 0's code, so Add is refused again. The upper-case "CNT" set next is
        // accepted as a different code; the final ResultText holds both "cnt" and "CNT".
        dlg.AddButton()->click();  // the code of row 1
        pGrid->SetText(2, kParamCode, "CNT");
        // Moving to another row is refused while the row lacks its name.
        pGrid->View()->setCurrentIndex(pGrid->View()->model()->index(0, kParamCode));
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.arrBoxTexts,
                  (std::vector<std::string>{"Введите код", "Код уже успользуется:\ncnt", "Введите наименование"}));
        EXPECT_EQ(pGrid->FocusRow(), 2);
        EXPECT_EQ(pGrid->FocusColumn(), kParamName);
        EXPECT_EQ(pGrid->RowCount(), 3);
    }
    ASSERT_TRUE(TypeInto(pGrid, 2, kParamName, "Upper"));
    // Another row: the focus may go.
    pGrid->View()->setCurrentIndex(pGrid->View()->model()->index(0, kParamCode));
    EXPECT_EQ(pGrid->FocusRow(), 0);
    // "Вставить" before the focus row, renumbering the rows below.
    dlg.InsertButton()->click();
    ASSERT_EQ(pGrid->RowCount(), 4);
    EXPECT_EQ(pGrid->FocusRow(), 0);
    EXPECT_EQ(pGrid->Text(0, kParamCode), "");
    EXPECT_EQ(pGrid->Text(3, kParamNumber), "4");
    EXPECT_EQ(pGrid->Text(1, kParamCode), "cnt");
    pGrid->SetText(0, kParamCode, "first");
    pGrid->SetText(0, kParamName, "First");
    // accept() runs the dialog's checks, so the new row 0 gets both code and name first; without
    // them the dialog would stay rejected.
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Rows are joined by commas without spaces, in grid order, each as type code(name)=value.
    // Types come out in lower-case full form for new rows ("char") and as the letter for parsed
    // ones ("i", "d"). The value part is left out when the value is empty.
    EXPECT_EQ(dlg.ResultText(), "char first(First),i cnt(Count)=10,d day2(Date),char CNT(Upper)");
}

// The grid as a person uses it: typing opens the editor, Enter hands the
// text in, arrows move between rows.
TEST(ParametersDialog, KeyboardEditing) {
    CKoldarParmDlg dlg(nullptr, "C a(A), C b(B)");
    dlg.show();
    dlg.activateWindow();
    // Key events reach widgets only in an active window, so the test waits for activation before
    // sending any key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    CGridKit* pGrid = dlg.Grid();
    QTableView* pView = pGrid->View();
    pView->setFocus();
    pGrid->SetFocusCell(1, kParamCode);
    // The first typed key both opens the editor and goes into it; adding "x" makes the text "9x".
    QTest::keyClicks(pView, "9");
    ASSERT_TRUE(pGrid->IsEditing());
    QWidget* pEditor = pGrid->Delegate()->OpenEditor();
    QTest::keyClicks(pEditor, "x");
    {
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        // Return does not hand the text in during this call; the grid does it from the event loop.
        // WaitFor then gives the box time to open and be answered.
        QTest::keyClick(pEditor, Qt::Key_Return);  // handed in from the event loop
        WaitFor(script);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Недопустимое значение:\n9x"});
    }
    // Refused: still editing, the cell unchanged; Escape gives the edit up.
    ASSERT_TRUE(pGrid->IsEditing());
    EXPECT_EQ(pGrid->Text(1, kParamCode), "b");
    // Escape drops the edit, and the cell keeps its last accepted text, "b".
    QTest::keyClick(pGrid->Delegate()->OpenEditor(), Qt::Key_Escape);
    EXPECT_FALSE(pGrid->IsEditing());
    EXPECT_EQ(pGrid->Text(1, kParamCode), "b");

    // A code typed over the other row's: the arrow key cannot leave the row.
    pGrid->SetFocusCell(1, kParamCode);
    // "a" is the code of row 0, but the cell takes it on Return with no box. The duplicate is
    // refused only when the focus tries to leave the row, at the Up key below.
    QTest::keyClicks(pView, "a");
    ASSERT_TRUE(pGrid->IsEditing());
    QTest::keyClick(pGrid->Delegate()->OpenEditor(), Qt::Key_Return);
    // This wait lets the grid hand in the text it queued on Return; before that IsEditing would
    // still be true.
    QTest::qWait(20);
    EXPECT_FALSE(pGrid->IsEditing());
    EXPECT_EQ(pGrid->Text(1, kParamCode), "a");
    {
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        // The Up key is handled in this call, so the box opens and is answered inside it, and the
        // focus stays on row 1.
        QTest::keyClick(pView, Qt::Key_Up);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Код уже успользуется:\na"});
        EXPECT_EQ(pGrid->FocusRow(), 1);
    }
    // Row 1's code becomes "c". After the queued commit, Up may leave the row, and the focus
    // reaches row 0.
    QTest::keyClicks(pView, "c");
    QTest::keyClick(pGrid->Delegate()->OpenEditor(), Qt::Key_Return);
    QTest::qWait(20);
    QTest::keyClick(pView, Qt::Key_Up);
    EXPECT_EQ(pGrid->FocusRow(), 0);
}

// Tab and Shift+Tab walk the cells, a drop-down cell among them, and leave
// the grid only after its last cell; Enter in an editor takes the value and
// leaves the dialog open (OK is its default button).
TEST(ParametersDialog, TabWalksTheCellsAndEnterStaysInTheGrid) {
    CKoldarParmDlg dlg(nullptr, "C a(A), D day(Date)");
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    CGridKit* pGrid = dlg.Grid();
    QTableView* pView = pGrid->View();
    pView->setFocus();
    pGrid->SetFocusCell(0, kParamCode);
    const auto focusCell = [pGrid] { return std::make_pair(pGrid->FocusRow(), pGrid->FocusColumn()); };
    // While an editor is open it holds the keyboard focus, so keys must go to it; otherwise they
    // go to the view.
    const auto focusTarget = [pView] { return QApplication::focusWidget() ? QApplication::focusWidget() : pView; };

    QTest::keyClick(pView, Qt::Key_Tab);
    EXPECT_EQ(focusCell(), std::make_pair(0, int{kParamName}));
    QTest::keyClick(pView, Qt::Key_Tab);
    EXPECT_EQ(focusCell(), std::make_pair(0, int{kParamType}));
    // The drop-down: a choice, then Enter takes it without closing the dialog.
    QTest::keyClick(pView, Qt::Key_F2);
    auto* pCombo = qobject_cast<QComboBox*>(pGrid->Delegate()->OpenEditor());
    ASSERT_NE(pCombo, nullptr);
    pCombo->setCurrentIndex(pCombo->findData("integer"));
    // Return in the drop-down takes the value and closes the editor. It does not reach the
    // dialog's default button, so the dialog stays visible.
    QTest::keyClick(pCombo, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(pGrid->IsEditing());
    EXPECT_EQ(pGrid->Text(0, kParamType), "integer");
    EXPECT_TRUE(HasFocus(pGrid));
    // Tab out of an open drop-down takes its value and opens the next cell.
    QTest::keyClick(pView, Qt::Key_F2);
    pCombo = qobject_cast<QComboBox*>(pGrid->Delegate()->OpenEditor());
    ASSERT_NE(pCombo, nullptr);
    pCombo->setCurrentIndex(pCombo->findData("char"));
    // Tab in an open drop-down hands in "char" and moves to the value cell. It opens that cell's
    // editor too, so IsEditing is true right away.
    QTest::keyClick(pCombo, Qt::Key_Tab);
    EXPECT_EQ(pGrid->Text(0, kParamType), "char");
    EXPECT_EQ(focusCell(), std::make_pair(0, int{kParamValue}));
    ASSERT_TRUE(pGrid->IsEditing());
    QTest::keyClicks(focusTarget(), "v");
    // Past the row's end into the next row, the number column skipped.
    QTest::keyClick(focusTarget(), Qt::Key_Tab);
    EXPECT_EQ(pGrid->Text(0, kParamValue), "v");
    EXPECT_EQ(focusCell(), std::make_pair(1, int{kParamCode}));
    QTest::keyClick(focusTarget(), Qt::Key_Backtab);
    EXPECT_EQ(focusCell(), std::make_pair(0, int{kParamValue}));
    // From (0, value) four Tabs go to (1, code), (1, name), (1, type) and (1, value). The number
    // column is never a stop.
    for (int i = 0; i < 4; ++i) QTest::keyClick(focusTarget(), Qt::Key_Tab);
    EXPECT_EQ(focusCell(), std::make_pair(1, int{kParamValue}));
    ASSERT_TRUE(pGrid->IsEditing());
    // The date typed and Enter: the value is in, the dialog still open.
    QTest::keyClicks(focusTarget(), "01.02.2024");
    QTest::keyClick(focusTarget(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    // Rejected is the result of a dialog not yet closed, so this shows that Enter in the editor
    // did not press OK.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(pGrid->IsEditing());
    EXPECT_EQ(pGrid->Text(1, kParamValue), "01.02.2024");
    // After the last cell Tab leaves the grid; Shift+Tab comes back to it.
    EXPECT_TRUE(HasFocus(pGrid));
    // (1, value) is the grid's last cell, so Tab moves the focus to the next widget of the dialog.
    // Shift+Tab brings it back to the same cell.
    QTest::keyClick(focusTarget(), Qt::Key_Tab);
    EXPECT_FALSE(HasFocus(pGrid));
    QTest::keyClick(focusTarget(), Qt::Key_Backtab);
    EXPECT_TRUE(HasFocus(pGrid));
    EXPECT_EQ(focusCell(), std::make_pair(1, int{kParamValue}));
    // Enter with no editor open presses OK.
    QTest::keyClick(focusTarget(), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Row 0's type was set to integer and then back to char, so only the last choice is saved,
    // with its value "v".
    EXPECT_EQ(dlg.ResultText(), "char a(A)=v,d day(Date)=01.02.2024");
}

TEST(ParametersDialog, ValueTypedIsCheckedByItsType) {
    CKoldarParmDlg dlg(nullptr, "I n(Count)=5, D day(Day)");
    dlg.show();
    CGridKit* pGrid = dlg.Grid();
    {
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        // "abc" is refused for the I-typed parameter. The editor stays open, and setting "7" in it
        // is then accepted.
        EXPECT_FALSE(TypeInto(pGrid, 0, kParamValue, "abc"));
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Неверное значение:\nabc"});
        auto* pEdit = qobject_cast<QLineEdit*>(pGrid->Delegate()->OpenEditor());
        ASSERT_NE(pEdit, nullptr);
        pEdit->setText("7");
        EXPECT_TRUE(pGrid->FinishEdit());
    }
    EXPECT_TRUE(TypeInto(pGrid, 1, kParamValue, "01.02.2024"));
    dlg.accept();
    EXPECT_EQ(dlg.ResultText(), "i n(Count)=7,d day(Day)=01.02.2024");
}

TEST(ParametersDialog, InsertWithoutAFocusRowAppends) {
    CKoldarParmDlg dlg(nullptr, "C a(A), C b(B)");
    dlg.show();
    CGridKit* pGrid = dlg.Grid();
    // An invalid index clears the current cell, so FocusRow reads -1, the case in which Insert
    // appends instead of inserting.
    pGrid->View()->setCurrentIndex(QModelIndex());
    EXPECT_EQ(pGrid->FocusRow(), -1);
    dlg.InsertButton()->click();
    ASSERT_EQ(pGrid->RowCount(), 3);
    EXPECT_EQ(pGrid->FocusRow(), 2);
    EXPECT_EQ(pGrid->Text(0, kParamCode), "a");
    EXPECT_EQ(pGrid->Text(2, kParamCode), "");
}

TEST(ParametersDialog, DeletingTheLastRowGivesTheEmptyText) {
    std::string strText = "C a(A)";
    ModalScript script;
    bool bEmptyFocus = false;
    // EditParameters shows the dialog modally. This step runs from the script's timer inside that
    // modal loop: it deletes the only row, records that no row keeps the focus, and accepts.
    script.OnModal<CKoldarParmDlg>([&bEmptyFocus](CKoldarParmDlg* pDlg) {
        pDlg->DeleteButton()->click();
        bEmptyFocus = pDlg->Grid()->RowCount() == 0 && pDlg->Grid()->FocusRow() == -1;
        pDlg->accept();
    });
    EXPECT_TRUE(EditParameters(nullptr, strText));
    EXPECT_TRUE(bEmptyFocus);
    // An accepted dialog with no rows gives back the empty text, and EditParameters reports true.
    EXPECT_EQ(strText, "");
}

TEST(ParametersDialog, SyntaxErrorIsShownBeforeTheDialogAndCancelKeepsTheText) {
    std::string strText = "A name(x)=a,b";
    ModalScript script;
    // The steps run in order. The syntax box comes first, before the dialog exists, and the
    // OnModal step then waits for the dialog.
    script.AnswerBox(QMessageBox::Ok);
    int nRows = -1;
    script.OnModal<CKoldarParmDlg>([&nRows](CKoldarParmDlg* pDlg) {
        nRows = pDlg->Grid()->RowCount();
        pDlg->reject();
    });
    EXPECT_FALSE(EditParameters(nullptr, strText));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Ошибка синтаксиса параметров"});
    // This box carries the program's caption, unlike the grid's boxes in the dialog, which carry
    // the dialog's title.
    EXPECT_EQ(script.arrBoxCaptions, std::vector<std::string>{"Колдар"});
    // A text that fails to parse still opens the dialog, here with one row. A cancel leaves the
    // caller's string as it was.
    EXPECT_EQ(nRows, 1);
    EXPECT_EQ(strText, "A name(x)=a,b");
}

class JobSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The three tables exist only so the sheet has real tables to check queries against and to
        // list in its drop-down. The drop-down test expects exactly these three names.
        test::UseTestOdbcIni();
        ASSERT_TRUE(m_db.Ok()) << m_db.Problem();
        ASSERT_TRUE(m_db.Exec("create table src (id integer, name varchar(40), price numeric(10,2))"));
        ASSERT_TRUE(m_db.Exec("create table det (mid integer, qty integer)"));
        ASSERT_TRUE(m_db.Exec("create table orders (id integer, name varchar(40), price numeric(10,2))"));
    }
    test::TestDatabase m_db{test::DbKind::SQLite};
};

TEST_F(JobSheetTest, ColumnsJobEditedThroughThePages) {
    _KOLDAR_INFO job;
    job.strJobName = "Orders";
    job.strSource = "select id, name, price from src";
    job.strTable = "orders";
    job.strCondition = "id > 0\r\n";
    job.strColumns = "K:ID(I)=$id;NAME(VA,40)=$name;X=#Y";
    job.strTabCommands = "OnStart(delete from orders)";
    // Texts of pages never opened, in forms the pages would not write.
    job.strSubColumns = " A = 1 ;  B(i)=$x ;";
    job.strSubCommands = "onend( select 1 )\r\n\r\n";
    job.strSubCondition = "x\ny";
    // With false as the third argument the title has no suffix. FailingSourceCheck passes true and
    // gets the "Новый" suffix.
    CKoldarSheet sheet(nullptr, job, false, m_db.ConnectString(), m_db.ConnectString());
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Колдар");
    ASSERT_EQ(sheet.Tabs()->count(), 5);
    EXPECT_EQ(sheet.Tabs()->tabText(1), " При&емник ");

    // The source page passes its check on the source without a word.
    sheet.Tabs()->setCurrentIndex(1);
    ASSERT_EQ(sheet.Tabs()->currentIndex(), 1);
    CKoldarTabPage* pTab = sheet.TabPage();
    CGridKit* pGrid = pTab->Grid();
    ASSERT_EQ(pGrid->RowCount(), 3);
    EXPECT_EQ(pGrid->Text(0, kMapFlag), "K");
    EXPECT_EQ(pGrid->Text(1, kMapSize), "40");
    EXPECT_TRUE(pGrid->IsReadOnly(0, kMapSize));
    EXPECT_FALSE(pGrid->IsReadOnly(1, kMapSize));
    EXPECT_TRUE(pGrid->IsReadOnly(1, kMapDecimals));
    EXPECT_EQ(pGrid->Text(2, kMapPrefix), "#");
    EXPECT_EQ(pGrid->FocusRow(), 0);
    EXPECT_EQ(pGrid->FocusColumn(), kMapName);

    // A new row: "I" after a size empties it, "N" opens both numbers.
    pGrid->SetFocusCell(2, kMapName);
    pTab->pAdd->click();
    ASSERT_EQ(pGrid->RowCount(), 4);
    EXPECT_EQ(pGrid->Text(3, kMapType), "*");
    EXPECT_EQ(pGrid->Text(3, kMapPrefix), "^");
    ASSERT_TRUE(TypeInto(pGrid, 3, kMapName, "PRICE"));
    Choose(pGrid, 3, kMapType, "VA");
    ASSERT_TRUE(TypeInto(pGrid, 3, kMapSize, "10"));
    Choose(pGrid, 3, kMapType, "I");
    EXPECT_EQ(pGrid->Text(3, kMapSize), "");
    EXPECT_TRUE(pGrid->IsReadOnly(3, kMapSize));
    Choose(pGrid, 3, kMapType, "N");
    {
        // Leaving the row without a size: error 11 on the size cell.
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        // The page refuses to be left while row 3, now of type N, has no size. The tab stays at 1,
        // and the focus moves to the size cell.
        sheet.Tabs()->setCurrentIndex(3);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Введите значение"});
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
        EXPECT_EQ(pGrid->FocusColumn(), kMapSize);
    }
    ASSERT_TRUE(TypeInto(pGrid, 3, kMapSize, "10"));
    // A name the grid refuses keeps its editor open.
    {
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        EXPECT_FALSE(TypeInto(pGrid, 3, kMapValue, "a;b"));
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Недопустимый символ:\n;"});
        auto* pEdit = qobject_cast<QLineEdit*>(pGrid->Delegate()->OpenEditor());
        ASSERT_NE(pEdit, nullptr);
        // Left in the open editor without FinishEdit. Switching the tab at the next step hands it
        // in; the saved columns end with "=^1.5".
        pEdit->setText("1.5");
    }

    sheet.Tabs()->setCurrentIndex(3);
    ASSERT_EQ(sheet.Tabs()->currentIndex(), 3);
    CKoldarCmdPage* pCmd = sheet.CmdPage();
    CGridKit* pCmdGrid = pCmd->Grid();
    ASSERT_EQ(pCmdGrid->RowCount(), 1);
    EXPECT_EQ(pCmdGrid->Text(0, kCmdEvent), "OnStart");
    EXPECT_TRUE(pCmdGrid->IsReadOnly(0, kCmdField));
    pCmd->pAdd->click();
    ASSERT_EQ(pCmdGrid->RowCount(), 2);
    EXPECT_EQ(pCmdGrid->Text(1, kCmdEvent), "OnStart");
    // The command cell has a multi-line editor, so the text goes in through TypeInto's plain-text
    // branch with its "\n".
    ASSERT_TRUE(TypeInto(pCmdGrid, 1, kCmdCommand, "update orders\nset price = 0"));
    {
        // Two OnStart rows: error 18 when the row is left.
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        // accept() runs the page checks, finds the second OnStart row and stays open, so the
        // result is still Rejected.
        sheet.accept();
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Условие уже успользуется:\nOnStart"});
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
    Choose(pCmdGrid, 1, kCmdEvent, "OnChange");
    // Only with an OnChange event does the field cell open. For OnStart it was read-only.
    EXPECT_FALSE(pCmdGrid->IsReadOnly(1, kCmdField));
    ASSERT_TRUE(TypeInto(pCmdGrid, 1, kCmdField, "PRICE"));
    sheet.accept();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);

    const _KOLDAR_INFO& out = sheet.Result();
    EXPECT_EQ(out.strJobName, "Orders");
    // The new row is saved as PRICE(N,10,0): size 10, the empty decimals written as 0, and the
    // prefix "^" with its value. The three parsed rows come back as they were read.
    EXPECT_EQ(out.strColumns, "K:ID(I)=$id;NAME(VA,40)=$name;X=#Y;PRICE(N,10,0)=^1.5");
    // Rows of the command page are joined by CRLF, and the "\n" inside a command is saved as CRLF
    // too. An OnChange row carries its field after a dot.
    EXPECT_EQ(out.strTabCommands, "OnStart(delete from orders)\r\nOnChange.PRICE(update orders\r\nset price = 0)");
    EXPECT_EQ(out.strCondition, job.strCondition);
    EXPECT_EQ(out.strTable, "orders");
    // Pages never opened give their texts back byte for byte.
    EXPECT_EQ(out.strSubColumns, job.strSubColumns);
    EXPECT_EQ(out.strSubCommands, job.strSubCommands);
    EXPECT_EQ(out.strSubCondition, job.strSubCondition);
}

// Alt and a letter of a label or button, as the keyboard sends it.
void AltKey(QWidget* pWindow, const char* szLetterUtf8) {
    const QString strLetter = QString::fromUtf8(szLetterUtf8);
    const auto key = static_cast<Qt::Key>(strLetter.at(0).toUpper().unicode());
    QWidget* pTarget = QApplication::focusWidget() ? QApplication::focusWidget() : pWindow;
    QTest::sendKeyEvent(QTest::Press, pTarget, key, strLetter, Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, pTarget, key, strLetter, Qt::AltModifier);
}

// Types ASCII text key by key into whatever has the focus (the first key in
// a grid opens its editor, which takes the rest).
void TypeKeys(const char* sz) {
    // Each char goes as a separate key click to whatever has the focus at that moment, which can
    // change after the first key opens an editor.
    for (; *sz; ++sz) QTest::keyClick(QApplication::focusWidget(), *sz);
}

// The widget that has the keyboard focus is `p` or inside it.
bool HasFocus(QWidget* p) {
    QWidget* pFocus = QApplication::focusWidget();
    // Checking ancestors as well counts an open cell editor as focus in its grid.
    return pFocus && (pFocus == p || p->isAncestorOf(pFocus));
}

TEST_F(JobSheetTest, CardAndSheetByKeyboardAlone) {
    // A data source over the test's database, for the card to name.
    {
        const std::string& strConnect = m_db.ConnectString();
        // Adds a data source named koldar_kb to the test's ODBC ini, pointing at the same file.
        // The file path is what follows "Database=" (9 characters) in the connect string.
        std::ofstream ini(std::string(getenv("ODBCINI")), std::ios::app);
        ini << "\n[koldar_kb]\nDriver=SQLite3\nDatabase=" << strConnect.substr(strConnect.find("Database=") + 9)
            << "\n";
    }
    const std::filesystem::path dir = std::filesystem::path(test::ProcessTempDir()) / "kb_profiles";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Removing the stored settings and writing only DirPpl makes the new profile file land in a
    // fresh directory. The settings are cleared again at the test's end.
    std::filesystem::remove(RegFilePath(HKEY_LOCAL_MACHINE));
    WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", dir.string() + "/");
    LoadSettings();

    CMainFrame frame("");
    frame.resize(1000, 700);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    CListPPLView* pList = frame.OpenProfileList();
    ASSERT_NE(pList, nullptr);
    QTest::keyClick(&frame, Qt::Key_Insert, Qt::ControlModifier);  // Ctrl+Ins: a new profile
    CCardPPLView* pCard = pList->Card();
    ASSERT_NE(pCard, nullptr);

    // Tab walks every field, the job list and every button, and comes round
    // inside the card; Shift+Tab walks back.
    AltKey(&frame, "л");
    // The loop runs one step past the end: at i = 20 it checks arrOrder[0] again, which proves
    // that Tab from the last widget comes round to the first.
    const std::vector<QWidget*> arrOrder = pCard->TabOrder();
    ASSERT_EQ(arrOrder.size(), 20u);
    for (size_t i = 0; i <= arrOrder.size(); ++i) {
        ASSERT_TRUE(HasFocus(arrOrder[i % arrOrder.size()])) << i;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // After the loop the focus is on arrOrder[1]. One Shift+Tab returns to arrOrder[0], and a
    // second wraps back to the last widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(HasFocus(arrOrder[0]));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(HasFocus(arrOrder.back()));

    // The entry and the connections typed.
    AltKey(&frame, "л");
    TypeKeys("kb.ppl");
    AltKey(&frame, "н");
    TypeKeys("Keyboard");
    AltKey(&frame, "и");
    TypeKeys("koldar_kb");
    AltKey(&frame, "р");
    TypeKeys("koldar_kb");

    // "Добавить" opens the sheet; its pages are filled by keyboard alone and
    // Return is OK.
    ModalScript script;
    CKoldarSheet* pSheet = nullptr;
    // Waits until the sheet is both modal and the active window, since the keys the next step
    // sends only reach an active window.
    script.Then([&pSheet] {
        pSheet = dynamic_cast<CKoldarSheet*>(QApplication::activeModalWidget());
        return pSheet && QApplication::activeWindow() == pSheet;
    });
    script.Then([&pSheet] {
        AltKey(pSheet, "н");
        TypeKeys("kb");
        AltKey(pSheet, "з");
        TypeKeys("select id, name from src");
        // Switching pages runs the source page's check against the query just typed. The check
        // must pass silently for the tab to move to index 1.
        AltKey(pSheet, "е");  // the destination page (the source page is checked first)
        EXPECT_EQ(pSheet->Tabs()->currentIndex(), 1);
        AltKey(pSheet, "л");
        TypeKeys("orders");
        AltKey(pSheet, "д");  // a field-map row, its name cell focused
        return true;
    });
    // The grid hands a typed text in from the event loop: each step waits
    // for the editor to close.
    script.Then([&pSheet] {
        CGridKit* pGrid = pSheet->TabPage()->Grid();
        // Waits until Add has made the first map row and the grid holds the focus, so the typed
        // keys open the name cell's editor.
        if (pGrid->RowCount() != 1 || !HasFocus(pGrid)) return false;
        TypeKeys("ID");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return true;
    });
    script.Then([&pSheet] {
        CGridKit* pGrid = pSheet->TabPage()->Grid();
        // Each typed cell is handed in from the event loop after Return, so the next step waits
        // until the editor has closed.
        if (pGrid->IsEditing()) return false;
        // Moves the focus from the name column to the value column, pressing Right kMapValue -
        // kMapName times.
        for (int i = kMapName; i < kMapValue; ++i) QTest::keyClick(pGrid->View(), Qt::Key_Right);
        TypeKeys("$id");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return true;
    });
    script.Then([&pSheet] {
        CGridKit* pGrid = pSheet->TabPage()->Grid();
        if (pGrid->IsEditing()) return false;
        EXPECT_EQ(pGrid->Text(0, kMapName), "ID");
        // "$id" typed under the blank kind is the source column id.
        EXPECT_EQ(pGrid->Text(0, kMapPrefix), "$");
        EXPECT_EQ(pGrid->Text(0, kMapValue), "id");
        // With no editor open, Return presses the sheet's OK, which ends its modal loop.
        QTest::keyClick(pGrid->View(), Qt::Key_Return);  // OK
        return true;
    });
    // Any box the steps do not expect is answered with OK and recorded. The check below then fails
    // with that box's text.
    script.nOtherBoxes = QMessageBox::Ok;
    // Alt and this letter press the card's add button, which opens the sheet modally. The steps
    // above run inside that loop.
    AltKey(&frame, "а");
    WaitFor(script);
    ASSERT_TRUE(script.Done());
    // gtest evaluates the streamed message only on failure, so front() is only called when the
    // vector is not empty.
    EXPECT_TRUE(script.arrBoxTexts.empty()) << script.arrBoxTexts.front();
    ASSERT_EQ(pCard->Jobs()->topLevelItemCount(), 1);
    EXPECT_EQ(pCard->Jobs()->topLevelItem(0)->text(0), "kb");
    // The window manager's part: the main window active again.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    EXPECT_TRUE(HasFocus(pCard->Jobs()));

    // Return in a field is the card's OK: saved and closed.
    AltKey(&frame, "н");
    // Return in a card field acts as the card's OK: it saves the profile and closes the card. The
    // short wait lets the close finish before Card() is checked.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(pList->Card(), nullptr);
    const std::string strFile = test::ReadFile((dir / "kb.ppl").string());
    // The card's data-source name is saved as a connect string with empty UID and PWD.
    EXPECT_NE(strFile.find("DSN=koldar_kb;UID=;PWD="), std::string::npos) << strFile;
    EXPECT_NE(strFile.find("Name(kb)"), std::string::npos) << strFile;
    EXPECT_NE(strFile.find("ID=$id"), std::string::npos) << strFile;
    std::filesystem::remove(RegFilePath(HKEY_LOCAL_MACHINE));
    LoadSettings();
}

TEST_F(JobSheetTest, FailingSourceCheckKeepsThePage) {
    _KOLDAR_INFO job;
    job.strJobName = "Copy";
    job.nSchema = SCHEMA_COPY;
    job.strSource = "select id, name from src";
    job.strColumns = "A=1";
    // The true third argument gives the title its "Новый" suffix, which the boxes carry as their
    // caption.
    CKoldarSheet sheet(nullptr, job, true, m_db.ConnectString(), m_db.ConnectString());
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Колдар: Новый");
    ModalScript script;
    // Four boxes: the tab switch, the first accept, the query the driver refuses and the bad
    // parameter reference. They are recorded in that order.
    for (int i = 0; i < 4; ++i) script.AnswerBox(QMessageBox::Ok);
    sheet.Tabs()->setCurrentIndex(1);
    // The source check fails on this query, so the tab stays at the general page.
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // A query the source refuses: the driver's text.
    sheet.GenPage()->pSource->setPlainText("select * from nosuch");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // A bad reference is shown and lets the page go, unprepared.
    sheet.GenPage()->pSource->setPlainText("select * from nosuch where a = :p(I");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(script.arrBoxTexts.size(), 4u);
    EXPECT_EQ(script.arrBoxTexts[0], "Невозможно определить основную таблицу");
    EXPECT_EQ(script.arrBoxCaptions[0], "Колдар: Новый");
    EXPECT_EQ(script.arrBoxTexts[1], "Невозможно определить основную таблицу");
    // The driver's refusal names the query it refused.
    EXPECT_EQ(script.arrBoxTexts[2].rfind("SQL запрос таблицы источника:\n", 0), 0u) << script.arrBoxTexts[2];
    EXPECT_NE(script.arrBoxTexts[2].find("nosuch"), std::string::npos) << script.arrBoxTexts[2];
    EXPECT_EQ(script.arrBoxTexts[3], "Ошибка синтаксиса параметра:\np");
    EXPECT_EQ(sheet.Result().strSource, "select * from nosuch where a = :p(I");
    EXPECT_EQ(sheet.Result().strColumns, "A=1");
}

TEST_F(JobSheetTest, EditJobReplacesTheRecordOnOkOnly) {
    _KOLDAR_INFO job;
    job.strJobName = "Old";
    job.strSource = "select id from src";
    job.strColumns = "  A = 1 ;";
    // The first pass cancels and the second confirms. Only the confirmed pass changes the caller's
    // job, and the columns text is never touched because its page stays closed.
    for (const bool bOk : {false, true}) {
        ModalScript script;
        script.OnModal<CKoldarSheet>([bOk](CKoldarSheet* pSheet) {
            pSheet->GenPage()->pName->setText("New");
            // The step ends the modal loop of EditJob, whose return value is then compared with
            // bOk.
            if (bOk) pSheet->accept();
            else pSheet->reject();
        });
        EXPECT_EQ(EditJob(nullptr, job, false, m_db.ConnectString(), m_db.ConnectString()), bOk);
        EXPECT_EQ(job.strJobName, bOk ? "New" : "Old");
        EXPECT_EQ(job.strColumns, "  A = 1 ;");
    }
}

TEST_F(JobSheetTest, ComplexJobWithItsSubtablePage) {
    _KOLDAR_INFO job;
    job.strJobName = "Master";
    job.nSchema = SCHEMA_COMPLEX;
    job.strSource = "select * from src";
    job.strSubSQL = "select * from det where mid = $id";
    job.strTable = "orders";
    job.strColumns = "  ID ( I ) = $id ;;";
    job.strSubTable = "det";
    job.nSubProcess = PROCESS_FULL;
    job.strSubColumns = "K:MID(I)=$id;QTY=~qty";
    CKoldarSheet sheet(nullptr, job, false, m_db.ConnectString(), m_db.ConnectString());
    sheet.show();
    // Tab 2 is the subtable page, which this COMPLEX job has. Its controls show the job's
    // subtable, process and two map rows.
    sheet.Tabs()->setCurrentIndex(2);
    ASSERT_EQ(sheet.Tabs()->currentIndex(), 2);
    CKoldarTabPage* pSub = sheet.SubTabPage();
    EXPECT_EQ(pSub->pTable->currentText(), "det");
    EXPECT_EQ(pSub->pProcess->currentIndex(), PROCESS_FULL);
    ASSERT_EQ(pSub->Grid()->RowCount(), 2);
    EXPECT_EQ(pSub->Grid()->Text(1, kMapPrefix), "~");
    ASSERT_TRUE(TypeInto(pSub->Grid(), 1, kMapValue, "qty2"));
    pSub->pProcess->setCurrentIndex(PROCESS_REPLACE);
    sheet.accept();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.Result().strSubColumns, "K:MID(I)=$id;QTY=~qty2");
    EXPECT_EQ(sheet.Result().nSubProcess, PROCESS_REPLACE);
    // The destination page was never opened, so the oddly spaced columns text comes back
    // unchanged, while the subtable texts are rebuilt from the page.
    EXPECT_EQ(sheet.Result().strColumns, job.strColumns);
    EXPECT_EQ(sheet.Result().strSubSQL, job.strSubSQL);
}

TEST_F(JobSheetTest, TableDropDownListsTheDestinationTables) {
    _KOLDAR_INFO job;
    job.strJobName = "Orders";
    job.strSource = "select id from src";
    job.strTable = "ord";
    CKoldarSheet sheet(nullptr, job, false, m_db.ConnectString(), m_db.ConnectString());
    sheet.show();
    sheet.Tabs()->setCurrentIndex(1);
    CKoldarTabPage* pTab = sheet.TabPage();
    // Opening the popup is what fills the list from the destination database. Closing it right
    // away keeps the test from blocking on the popup.
    pTab->pTable->showPopup();
    pTab->pTable->hidePopup();
    std::vector<std::string> arrItems;
    for (int i = 0; i < pTab->pTable->count(); ++i) arrItems.push_back(pTab->pTable->itemText(i).toStdString());
    // Sorted because the tables may be listed in any order; the three names are those created in
    // SetUp.
    std::sort(arrItems.begin(), arrItems.end());
    EXPECT_EQ(arrItems, (std::vector<std::string>{"det", "orders", "src"}));
    // The typed name stays.
    EXPECT_EQ(pTab->pTable->currentText(), "ord");
}

TEST_F(JobSheetTest, TableDropDownOnAnUnreachableDestinationShowsABox) {
    _KOLDAR_INFO job;
    job.strJobName = "Orders";
    job.strSource = "select id from src";
    job.strTable = "orders";
    // The destination connect string is the unreachable one, while the source stays the test
    // database.
    CKoldarSheet sheet(nullptr, job, false, m_db.ConnectString(), kUnreachable);
    sheet.show();
    sheet.Tabs()->setCurrentIndex(1);
    CKoldarTabPage* pTab = sheet.TabPage();
    ModalScript script;
    script.AnswerBox(QMessageBox::Ok);
    pTab->pTable->showPopup();
    pTab->pTable->hidePopup();
    // The failed connection's box may open from the event loop, so the test waits for the answer
    // before it checks.
    WaitFor(script);
    ASSERT_EQ(script.arrBoxTexts.size(), 1u);
    EXPECT_EQ(
        script.arrBoxTexts[0].rfind("Ошибка соединения с БД приемника:\nDSN=koldar_pg_down;UID=nobody;PWD=*****", 0),
        0u)
        << script.arrBoxTexts[0];
    EXPECT_EQ(script.arrBoxTexts[0].find("Secret77"), std::string::npos);
    // On failure the list stays empty, and the typed table name is left in the edit.
    EXPECT_EQ(pTab->pTable->count(), 0);
    EXPECT_EQ(pTab->pTable->currentText(), "orders");
}

bool HasCyrillic(const QString& str) {
    for (QChar c : str)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

// Every text of the editors' windows and messages has its English form.
// A profile made from nothing in the windows: the list's Add, the card's
// fields, a parameter in the parameters dialog, a COLUMNS job with its field
// map and a command, a COMPLEX job with its subtable, all through the job
// sheet's pages; the saved file byte for byte, then run by the console
// runner on SQLite.
TEST(ProfileEditorsEndToEnd, ProfileMadeInTheWindowsRunsAsMeant) {
    test::UseTestOdbcIni();
    test::TestDatabase src(test::DbKind::SQLite), dst(test::DbKind::SQLite);
    ASSERT_TRUE(src.Ok() && dst.Ok());
    for (const char* szSql : {"create table goods (id integer primary key, name varchar(40), price numeric(10,2))",
                              "insert into goods values (1, 'tea', 2.50), (2, 'milk', 1.20), (3, 'salt', 0.35)",
                              "create table orders (id integer primary key, customer varchar(20))",
                              "insert into orders values (10, 'Ann'), (11, 'Bob')",
                              "create table lines (order_id integer, line integer, qty integer)",
                              "create unique index lines_pk on lines (order_id, line)",
                              "insert into lines values (10, 1, 5), (10, 2, 6), (11, 1, 7)"})
        ASSERT_TRUE(src.Exec(szSql)) << szSql;
    // Each destination table has a unique index that the REPLACE and FULL processes key on. dgoods
    // starts with a row for id 1 that the run has to overwrite.
    for (const char* szSql :
         {"create table dgoods (id integer, title varchar(40), price numeric(10,2), shop integer)",
          "create unique index dgoods_pk on dgoods (id)", "insert into dgoods values (1, 'old tea', 9.99, 1)",
          "create table dorders (id integer, customer varchar(20))", "create unique index dorders_pk on dorders (id)",
          "create table dlines (order_id integer, line integer, qty integer)",
          "create unique index dlines_pk on dlines (order_id, line)", "create table runlog (ev varchar(10))"})
        ASSERT_TRUE(dst.Exec(szSql)) << szSql;
    // The card names data sources: two of them over the two files.
    auto fileOf = [](const std::string& strConnect) { return strConnect.substr(strConnect.find("Database=") + 9); };
    {
        std::ofstream ini(std::string(getenv("ODBCINI")), std::ios::app);
        ini << "\n[koldar_e2e_src]\nDriver=SQLite3\nDatabase=" << fileOf(src.ConnectString())
            << "\n\n[koldar_e2e_dst]\nDriver=SQLite3\nDatabase=" << fileOf(dst.ConnectString()) << "\n";
    }
    const std::filesystem::path dir = std::filesystem::path(test::ProcessTempDir()) / "e2e_profiles";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::remove(RegFilePath(HKEY_LOCAL_MACHINE));
    WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", dir.string() + "/");
    LoadSettings();

    CMainFrame frame("");
    frame.resize(1000, 700);
    frame.show();
    CListPPLView* pList = frame.OpenProfileList();
    ASSERT_NE(pList, nullptr);
    // The list's subwindow is made active so that the triggered action applies to the list; the
    // next check expects it to have opened a card.
    frame.Mdi()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(pList->parentWidget()));
    frame.Action(32790)->trigger();
    CCardPPLView* pCard = pList->Card();
    ASSERT_NE(pCard, nullptr);
    // setText does not emit textEdited, so the lambda emits it to make the card react as it does
    // to typing.
    auto type = [](QLineEdit* p, const char* szUtf8) {
        p->setText(QString::fromUtf8(szUtf8));
        emit p->textEdited(p->text());
    };
    type(pCard->FileEdit(), "e2e.ppl");
    type(pCard->NameEdit(), "Товары и заказы");
    type(pCard->SourceBox()->lineEdit(), "koldar_e2e_src");
    type(pCard->DestinationBox()->lineEdit(), "koldar_e2e_dst");

    ModalScript script;
    // Queued before the click, this step runs inside the parameters dialog's modal loop. It adds
    // one integer parameter "shop" with the value 7.
    script.OnModal<CKoldarParmDlg>([](CKoldarParmDlg* pDlg) {
        pDlg->AddButton()->click();
        CGridKit* pGrid = pDlg->Grid();
        EXPECT_TRUE(TypeInto(pGrid, 0, kParamCode, "shop"));
        EXPECT_TRUE(TypeInto(pGrid, 0, kParamName, QString::fromUtf8("Магазин")));
        Choose(pGrid, 0, kParamType, "integer");
        EXPECT_TRUE(TypeInto(pGrid, 0, kParamValue, "7"));
        pDlg->accept();
    });
    pCard->Button(IDC_PPL_PARAMS_EDIT)->click();
    WaitFor(script);
    ASSERT_TRUE(script.Done());

    // A field-map row: name, flag, prefix and value.
    auto mapRow = [](CKoldarTabPage* pPage, const char* szName, const char* szFlag, const char* szPrefix,
                     const char* szValue) {
        // Add appends the row, so the last index is the new one. A flag is chosen only when szFlag
        // is not empty.
        pPage->pAdd->click();
        CGridKit* pGrid = pPage->Grid();
        const int nRow = pGrid->RowCount() - 1;
        EXPECT_TRUE(TypeInto(pGrid, nRow, kMapName, szName));
        if (*szFlag) Choose(pGrid, nRow, kMapFlag, szFlag);
        Choose(pGrid, nRow, kMapPrefix, szPrefix);
        EXPECT_TRUE(TypeInto(pGrid, nRow, kMapValue, szValue));
    };
    // One OnModal step is queued before each add click. Each one runs in the sheet that click
    // opens and ends it with accept.
    script.OnModal<CKoldarSheet>([&](CKoldarSheet* pSheet) {
        CKoldarGenPage* pGen = pSheet->GenPage();
        pGen->pName->setText(QString::fromUtf8("Товары"));
        pGen->pSource->setPlainText("select id, name, price from goods");
        pSheet->Tabs()->setCurrentIndex(1);
        ASSERT_EQ(pSheet->Tabs()->currentIndex(), 1);
        CKoldarTabPage* pTab = pSheet->TabPage();
        pTab->pTable->setEditText("dgoods");
        pTab->pProcess->setCurrentIndex(PROCESS_REPLACE);
        mapRow(pTab, "ID", "K", "$", "id");
        mapRow(pTab, "TITLE", "", "$", "name");
        mapRow(pTab, "PRICE", "", "$", "price");
        // Prefix ":" with "shop" ties the column to the parameter defined above. Its value 7
        // reaches every dgoods row.
        mapRow(pTab, "SHOP", "", ":", "shop");
        pSheet->Tabs()->setCurrentIndex(3);
        ASSERT_EQ(pSheet->Tabs()->currentIndex(), 3);
        CKoldarCmdPage* pCmd = pSheet->CmdPage();
        pCmd->pAdd->click();
        EXPECT_TRUE(TypeInto(pCmd->Grid(), 0, kCmdCommand, "insert into runlog values ('goods')"));
        // The event is chosen after the command is typed. The saved profile shows an OnEnd row
        // with that command.
        Choose(pCmd->Grid(), 0, kCmdEvent, "OnEnd");
        pSheet->accept();
    });
    pCard->Button(IDC_PPL_JOB_ADD)->click();
    WaitFor(script);
    ASSERT_TRUE(script.Done());
    script.OnModal<CKoldarSheet>([&](CKoldarSheet* pSheet) {
        CKoldarGenPage* pGen = pSheet->GenPage();
        pGen->pName->setText(QString::fromUtf8("Заказы"));
        // Choosing COMPLEX is what gives the sheet its subtable page (tab 2) used below.
        pGen->pSchema->setCurrentIndex(SCHEMA_COMPLEX);
        pGen->pSource->setPlainText("select * from orders");
        pGen->pSubSQL->setPlainText("select * from lines where order_id=$id");
        pSheet->Tabs()->setCurrentIndex(1);
        ASSERT_EQ(pSheet->Tabs()->currentIndex(), 1);
        CKoldarTabPage* pTab = pSheet->TabPage();
        pTab->pTable->setEditText("dorders");
        pTab->pProcess->setCurrentIndex(PROCESS_REPLACE);
        // The keys come from the tables' indexes; the map only sets others.
        mapRow(pTab, "CUSTOMER", "", "$", "customer");
        pSheet->Tabs()->setCurrentIndex(2);
        ASSERT_EQ(pSheet->Tabs()->currentIndex(), 2);
        CKoldarTabPage* pSub = pSheet->SubTabPage();
        pSub->pTable->setEditText("dlines");
        pSub->pProcess->setCurrentIndex(PROCESS_FULL);
        pSub->pCondition->setPlainText("order_id=#id");
        mapRow(pSub, "QTY", "", "~", "qty");
        pSheet->accept();
    });
    pCard->Button(IDC_PPL_JOB_ADD)->click();
    WaitFor(script);
    ASSERT_TRUE(script.Done());
    EXPECT_TRUE(script.arrBoxTexts.empty()) << script.arrBoxTexts.front();
    pCard->Button(IDC_PPL_SAVE)->click();
    // Saving adds the profile to the list, which then holds exactly this one row.
    EXPECT_EQ(pList->rowCount(), 1);

    // The file is compared byte for byte with CRLF line ends, after the expected text goes through
    // W1251. Map rows left at type "*" are saved with no type in parentheses, as in TITLE=$name.
    const std::string strExpected = W1251(
        "// Товары и заказы\r\n"
        "PARAMETERS{\r\n"
        "integer shop(Магазин)=7\r\n"
        "}\r\n"
        "CONNECT{\r\n"
        "Source(DSN=koldar_e2e_src;UID=;PWD=)\r\n"
        "Destination(DSN=koldar_e2e_dst;UID=;PWD=)\r\n"
        "}\r\n"
        "KOLDAR{\r\n"
        "Name(Товары)\r\n"
        "Schema(COLUMNS)\r\n"
        "ConvertText(UNCHANGED)\r\n"
        "Source(select id, name, price from goods)\r\n"
        "Message()\r\n"
        "Destination(process=REPLACE owner= table=dgoods\r\n"
        "columns(K:ID=$id;TITLE=$name;PRICE=$price;SHOP=:shop))\r\n"
        "TabCommands(\r\n"
        "OnEnd(insert into runlog values ('goods')))\r\n"
        "}\r\n"
        "KOLDAR{\r\n"
        "Name(Заказы)\r\n"
        "Schema(COMPLEX)\r\n"
        "ConvertText(UNCHANGED)\r\n"
        "Source(select * from orders)\r\n"
        "SubSQL(select * from lines where order_id=$id)\r\n"
        "Message()\r\n"
        "Destination(process=REPLACE owner= table=dorders\r\n"
        "columns(CUSTOMER=$customer))\r\n"
        "Detail(process=FULL owner= table=dlines\r\n"
        "condition(order_id=#id)\r\n"
        "columns(QTY=~qty))\r\n"
        "}\r\n");
    EXPECT_EQ(test::ReadFile((dir / "e2e.ppl").string()), strExpected);
    frame.close();

    // The console runner carries the rows as the profile says.
    const std::filesystem::path conf = dir / "run.conf";
    // The runner's settings file, named through KOLDAR_CONFIG, sends its log to run.log in the
    // test directory so the log can be shown on failure.
    std::ofstream(conf, std::ios::binary)
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n"
           "\"DirLog\"=\""
        << dir.string() << "/\"\n\"FileLog\"=\"run.log\"\n\"ShowErr\"=dword:00000000\n";
    // The profile path and the output paths are quoted for the shell. Standard output and errors
    // go to out.txt, which is printed together with the log when the exit code is not 0.
    const std::string strCommand = "KOLDAR_CONFIG='" + conf.string() + "' '" KOLDAR_RUN_BINARY "' -f '" +
                                   (dir / "e2e.ppl").string() + "' >'" + (dir / "out.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(strCommand.c_str()), 0)
        << test::ReadFile((dir / "run.log").string()) << test::ReadFile((dir / "out.txt").string());
    std::string strRows;
    ASSERT_TRUE(
        dst.QueryText("select group_concat(id || '|' || title || '|' || price || '|' || shop, ';') from "
                      "(select * from dgoods order by id)",
                      strRows));
    // Row 1 held "old tea" at 9.99 with shop 1 and was replaced. Every row gets shop 7 from the
    // parameter. Prices read back as text, so 2.50 shows as "2.5".
    EXPECT_EQ(strRows, "1|tea|2.5|7;2|milk|1.2|7;3|salt|0.35|7");
    ASSERT_TRUE(
        dst.QueryText("select group_concat(id || customer, ';') from (select * from dorders order by id)", strRows));
    EXPECT_EQ(strRows, "10Ann;11Bob");
    ASSERT_TRUE(
        dst.QueryText("select group_concat(order_id || '/' || line || '/' || qty, ';') from "
                      "(select * from dlines order by order_id, line)",
                      strRows));
    EXPECT_EQ(strRows, "10/1/5;10/2/6;11/1/7");
    ASSERT_TRUE(dst.QueryText("select group_concat(ev) from runlog", strRows));
    // A single "goods" shows that the OnEnd command ran once, for the first job only.
    EXPECT_EQ(strRows, "goods");
    std::filesystem::remove_all(dir);
    std::filesystem::remove(RegFilePath(HKEY_LOCAL_MACHINE));
    LoadSettings();
}

TEST(ProfileEditorsInEnglish, EveryTextIsTranslated) {
    // Loads the English table, so the windows made below and TrQ give their English texts.
    ASSERT_TRUE(Resources.Load(KOLDAR_ENGLISH_TABLE));
    std::vector<QString> arrTexts;
    auto collect = [&arrTexts](QWidget* pWindow) {
        arrTexts.push_back(pWindow->windowTitle());
        for (QLabel* p : pWindow->findChildren<QLabel*>()) arrTexts.push_back(p->text());
        for (QPushButton* p : pWindow->findChildren<QPushButton*>()) arrTexts.push_back(p->text());
        for (QComboBox* p : pWindow->findChildren<QComboBox*>())
            for (int i = 0; i < p->count(); ++i) arrTexts.push_back(p->itemText(i));
        for (QTabWidget* p : pWindow->findChildren<QTabWidget*>())
            for (int i = 0; i < p->count(); ++i) arrTexts.push_back(p->tabText(i));
        for (QWidget* pChild : pWindow->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<CGridKit*>(pChild))
                for (int i = 0; i < p->ColumnCount(); ++i)
                    arrTexts.push_back(p->View()->model()->headerData(i, Qt::Horizontal).toString());
    };
    {
        _KOLDAR_INFO job;
        // One sheet built as new and one as existing. Only the title of the existing one is
        // collected, since the rest of its window is the same.
        CKoldarSheet sheet(nullptr, job, true, "", "");
        collect(&sheet);
        CKoldarSheet old(nullptr, job, false, "", "");
        arrTexts.push_back(old.windowTitle());
        CKoldarParmDlg dlg(nullptr, "");
        collect(&dlg);
        EXPECT_EQ(dlg.windowTitle(), "Parameters");  // not the options
    }
    // Error texts the editors can show, each built with "x" as its argument.
    for (int nCode : {8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 24, 25, 32, 33, 34, 35, 36, 37, 38, 39, 92, 93, 119})
        arrTexts.push_back(TrQ(GetErrorText(nCode, "x")));
    // Released before the checks so that a failing assertion does not leave the English table
    // loaded for later tests.
    Resources.Release();
    // More than 60 texts guards against a collection that found nothing, which would pass the
    // Cyrillic check trivially.
    EXPECT_GT(arrTexts.size(), 60u);
    for (const QString& str : arrTexts) EXPECT_FALSE(HasCyrillic(str)) << str.toStdString();
}

}  // namespace
}  // namespace koldar

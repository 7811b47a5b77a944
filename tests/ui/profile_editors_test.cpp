// The parameters dialog and the job property sheet driven through their
// grids and buttons; the source page's check and the table drop-down on a
// real SQLite database, and on a data source nobody answers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include "errors/errors.h"
#include "modal_script.h"
#include "tests/support/test_db.h"
#include "ui/grid_kit.h"
#include "ui/job_pages.h"
#include "ui/job_sheet.h"
#include "ui/params_dlg.h"
#include "ui/qt_text.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::ModalScript;

constexpr const char* kUnreachable = "DSN=koldar_pg_down;UID=nobody;PWD=Secret77";

// Types a text into the open editor of a cell and hands it in.
bool TypeInto(CGridKit* pGrid, int nRow, int nColumn, const QString& strText) {
    pGrid->EditCell(nRow, nColumn);
    auto* pEdit = qobject_cast<QLineEdit*>(pGrid->Delegate()->OpenEditor());
    if (auto* pPlain = qobject_cast<QPlainTextEdit*>(pGrid->Delegate()->OpenEditor())) {
        pPlain->setPlainText(strText);
        return pGrid->FinishEdit();
    }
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
    const int n = pCombo->findData(QString::fromUtf8(szValue));
    ASSERT_GE(n, 0) << szValue;
    pCombo->setCurrentIndex(n);
    emit pCombo->activated(n);
    EXPECT_FALSE(pGrid->IsEditing());
}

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
        EXPECT_FALSE(TypeInto(pGrid, 1, kParamCode, "2day"));
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.arrBoxTexts.size(), 1u);
        EXPECT_EQ(script.arrBoxTexts[0], "Недопустимое значение:\n2day");
        EXPECT_EQ(script.arrBoxCaptions[0], "Параметры");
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
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        script.AnswerBox(QMessageBox::Ok);
        script.AnswerBox(QMessageBox::Ok);
        dlg.AddButton()->click();  // no code
        pGrid->SetText(2, kParamCode, "cnt");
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
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.ResultText(), "char first(First),i cnt(Count)=10,d day2(Date),char CNT(Upper)");
}

// The grid as a person uses it: typing opens the editor, Enter hands the
// text in, arrows move between rows.
TEST(ParametersDialog, KeyboardEditing) {
    CKoldarParmDlg dlg(nullptr, "C a(A), C b(B)");
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    CGridKit* pGrid = dlg.Grid();
    QTableView* pView = pGrid->View();
    pView->setFocus();
    pGrid->SetFocusCell(1, kParamCode);
    QTest::keyClicks(pView, "9");
    ASSERT_TRUE(pGrid->IsEditing());
    QWidget* pEditor = pGrid->Delegate()->OpenEditor();
    QTest::keyClicks(pEditor, "x");
    {
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        QTest::keyClick(pEditor, Qt::Key_Return);  // handed in from the event loop
        WaitFor(script);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Недопустимое значение:\n9x"});
    }
    // Refused: still editing, the cell unchanged; Escape gives the edit up.
    ASSERT_TRUE(pGrid->IsEditing());
    EXPECT_EQ(pGrid->Text(1, kParamCode), "b");
    QTest::keyClick(pGrid->Delegate()->OpenEditor(), Qt::Key_Escape);
    EXPECT_FALSE(pGrid->IsEditing());
    EXPECT_EQ(pGrid->Text(1, kParamCode), "b");

    // A code typed over the other row's: the arrow key cannot leave the row.
    pGrid->SetFocusCell(1, kParamCode);
    QTest::keyClicks(pView, "a");
    ASSERT_TRUE(pGrid->IsEditing());
    QTest::keyClick(pGrid->Delegate()->OpenEditor(), Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_FALSE(pGrid->IsEditing());
    EXPECT_EQ(pGrid->Text(1, kParamCode), "a");
    {
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        QTest::keyClick(pView, Qt::Key_Up);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Код уже успользуется:\na"});
        EXPECT_EQ(pGrid->FocusRow(), 1);
    }
    QTest::keyClicks(pView, "c");
    QTest::keyClick(pGrid->Delegate()->OpenEditor(), Qt::Key_Return);
    QTest::qWait(20);
    QTest::keyClick(pView, Qt::Key_Up);
    EXPECT_EQ(pGrid->FocusRow(), 0);
}

TEST(ParametersDialog, InsertWithoutAFocusRowAppends) {
    CKoldarParmDlg dlg(nullptr, "C a(A), C b(B)");
    dlg.show();
    CGridKit* pGrid = dlg.Grid();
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
    script.OnModal<CKoldarParmDlg>([&bEmptyFocus](CKoldarParmDlg* pDlg) {
        pDlg->DeleteButton()->click();
        bEmptyFocus = pDlg->Grid()->RowCount() == 0 && pDlg->Grid()->FocusRow() == -1;
        pDlg->accept();
    });
    EXPECT_TRUE(EditParameters(nullptr, strText));
    EXPECT_TRUE(bEmptyFocus);
    EXPECT_EQ(strText, "");
}

TEST(ParametersDialog, SyntaxErrorIsShownBeforeTheDialogAndCancelKeepsTheText) {
    std::string strText = "A name(x)=a,b";
    ModalScript script;
    script.AnswerBox(QMessageBox::Ok);
    int nRows = -1;
    script.OnModal<CKoldarParmDlg>([&nRows](CKoldarParmDlg* pDlg) {
        nRows = pDlg->Grid()->RowCount();
        pDlg->reject();
    });
    EXPECT_FALSE(EditParameters(nullptr, strText));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Ошибка синтаксиса параметров"});
    EXPECT_EQ(script.arrBoxCaptions, std::vector<std::string>{"Колдар"});
    EXPECT_EQ(nRows, 1);
    EXPECT_EQ(strText, "A name(x)=a,b");
}

class JobSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    CKoldarSheet sheet(nullptr, job, false, m_db.ConnectString(), m_db.ConnectString());
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Колдар");
    ASSERT_EQ(sheet.Tabs()->count(), 5);
    EXPECT_EQ(sheet.Tabs()->tabText(1), " Приемник ");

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
    ASSERT_TRUE(TypeInto(pCmdGrid, 1, kCmdCommand, "update orders\nset price = 0"));
    {
        // Two OnStart rows: error 18 when the row is left.
        ModalScript script;
        script.AnswerBox(QMessageBox::Ok);
        sheet.accept();
        EXPECT_EQ(script.arrBoxTexts, std::vector<std::string>{"Условие уже успользуется:\nOnStart"});
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
    Choose(pCmdGrid, 1, kCmdEvent, "OnChange");
    EXPECT_FALSE(pCmdGrid->IsReadOnly(1, kCmdField));
    ASSERT_TRUE(TypeInto(pCmdGrid, 1, kCmdField, "PRICE"));
    sheet.accept();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);

    const _KOLDAR_INFO& out = sheet.Result();
    EXPECT_EQ(out.strJobName, "Orders");
    EXPECT_EQ(out.strColumns, "K:ID(I)=$id;NAME(VA,40)=$name;X=#Y;PRICE(N,10,0)=^1.5");
    EXPECT_EQ(out.strTabCommands, "OnStart(delete from orders)\r\nOnChange.PRICE(update orders\r\nset price = 0)");
    EXPECT_EQ(out.strCondition, job.strCondition);
    EXPECT_EQ(out.strTable, "orders");
    // Pages never opened give their texts back byte for byte.
    EXPECT_EQ(out.strSubColumns, job.strSubColumns);
    EXPECT_EQ(out.strSubCommands, job.strSubCommands);
    EXPECT_EQ(out.strSubCondition, job.strSubCondition);
}

TEST_F(JobSheetTest, FailingSourceCheckKeepsThePage) {
    _KOLDAR_INFO job;
    job.strJobName = "Copy";
    job.nSchema = SCHEMA_COPY;
    job.strSource = "select id, name from src";
    job.strColumns = "A=1";
    CKoldarSheet sheet(nullptr, job, true, m_db.ConnectString(), m_db.ConnectString());
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Колдар: Новый");
    ModalScript script;
    for (int i = 0; i < 4; ++i) script.AnswerBox(QMessageBox::Ok);
    sheet.Tabs()->setCurrentIndex(1);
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
    for (const bool bOk : {false, true}) {
        ModalScript script;
        script.OnModal<CKoldarSheet>([bOk](CKoldarSheet* pSheet) {
            pSheet->GenPage()->pName->setText("New");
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
    pTab->pTable->showPopup();
    pTab->pTable->hidePopup();
    std::vector<std::string> arrItems;
    for (int i = 0; i < pTab->pTable->count(); ++i) arrItems.push_back(pTab->pTable->itemText(i).toStdString());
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
    CKoldarSheet sheet(nullptr, job, false, m_db.ConnectString(), kUnreachable);
    sheet.show();
    sheet.Tabs()->setCurrentIndex(1);
    CKoldarTabPage* pTab = sheet.TabPage();
    ModalScript script;
    script.AnswerBox(QMessageBox::Ok);
    pTab->pTable->showPopup();
    pTab->pTable->hidePopup();
    WaitFor(script);
    ASSERT_EQ(script.arrBoxTexts.size(), 1u);
    EXPECT_EQ(
        script.arrBoxTexts[0].rfind("Ошибка соединения с БД приемника:\nDSN=koldar_pg_down;UID=nobody;PWD=*****", 0),
        0u)
        << script.arrBoxTexts[0];
    EXPECT_EQ(script.arrBoxTexts[0].find("Secret77"), std::string::npos);
    EXPECT_EQ(pTab->pTable->count(), 0);
    EXPECT_EQ(pTab->pTable->currentText(), "orders");
}

bool HasCyrillic(const QString& str) {
    for (QChar c : str)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

// Every text of the editors' windows and messages has its English form.
TEST(ProfileEditorsInEnglish, EveryTextIsTranslated) {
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
        CKoldarSheet sheet(nullptr, job, true, "", "");
        collect(&sheet);
        CKoldarSheet old(nullptr, job, false, "", "");
        arrTexts.push_back(old.windowTitle());
        CKoldarParmDlg dlg(nullptr, "");
        collect(&dlg);
    }
    for (int nCode : {8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 24, 25, 32, 33, 34, 35, 36, 37, 38, 39, 92, 93, 119})
        arrTexts.push_back(TrQ(GetErrorText(nCode, "x")));
    Resources.Release();
    EXPECT_GT(arrTexts.size(), 60u);
    for (const QString& str : arrTexts) EXPECT_FALSE(HasCyrillic(str)) << str.toStdString();
}

}  // namespace
}  // namespace koldar

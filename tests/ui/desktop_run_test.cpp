// Whole runs from the main window's menu against real SQLite databases,
// with scripted answers to the windows of the run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/profile_list.h"
#include "config/reg_store.h"
#include "config/settings.h"
#include "modal_script.h"
#include "tests/support/test_db.h"
#include "ui/main_frame.h"
#include "ui/pad_view.h"
#include "ui/progress_dlg.h"
#include "ui/select_dlg.h"
#include "ui/start_dlg.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::FileText;
using test::ModalScript;
using test::TestDatabase;

class DesktopRunTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    TestDatabase src{DbKind::SQLite};
    TestDatabase dst{DbKind::SQLite};

    void SetUp() override {
        ASSERT_TRUE(src.Ok() && dst.Ok());
        dir = std::filesystem::path(test::ProcessTempDir()) /
              ("desk_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::remove(RegFilePath(HKEY_LOCAL_MACHINE));
        const std::string strDir = dir.string() + "/";
        WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", strDir);
        WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirLog", strDir);
        WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "FileLog", "run.log");
        WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "WriteOpr", 1u);
        ASSERT_GE(ProfileList.StoreEntry(-1, kPplImport, "other.ppl", "Другой"), 0);
        ASSERT_GE(ProfileList.StoreEntry(-1, kPplTransfer, "p.ppl", "Товары"), 0);
        LoadSettings();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        std::filesystem::remove(RegFilePath(HKEY_LOCAL_MACHINE));
        LoadSettings();
    }
    void WriteProfile(const std::string& strSelect, const std::string& strProcess, const std::string& strMap) {
        std::ofstream(dir / "p.ppl", std::ios::binary)
            << FileText("// p\nPARAMETERS{\nA note(Примечание)=нет\n}\nCONNECT{\nSource(" + src.ConnectString() +
                        ")\nDestination(" + dst.ConnectString() + ")\n}\nKOLDAR{\nName(Товары)\nSource(" + strSelect +
                        ")\nDestination(process=" + strProcess + " owner= table=goods columns(" + strMap + "))\n}\n");
    }
    std::string Count(TestDatabase& db, const std::string& szSql) {
        std::string s;
        EXPECT_TRUE(db.QueryText(szSql, s));
        return s;
    }
    std::string Protocol() { return test::ReadFile((dir / "run.log").string()); }
};

TEST_F(DesktopRunTest, RunFromTheMenuWithEveryWindow) {
    ASSERT_TRUE(src.Exec("create table goods (id integer not null, name varchar(20))"));
    ASSERT_TRUE(src.Exec("insert into goods values (1, 'one'), (2, 'two'), (3, 'three')"));
    ASSERT_TRUE(dst.Exec("create table goods (id integer not null, name varchar(20), note varchar(20))"));
    ASSERT_TRUE(dst.Exec("create unique index goods_pk on goods (id)"));
    WriteProfile("select id, name from goods order by id", "ADD", "K:id=$id;name=$name;note=:note");
    // The profile folder as a user types it, without the trailing "/".
    WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "DirPpl", dir.string());
    LoadSettings();

    CMainFrame frame("");
    frame.show();
    ModalScript script;
    script.OnModal<CGetPPLDlg>([](CGetPPLDlg* p) {
        ASSERT_EQ(p->List()->count(), 2);
        p->List()->setCurrentRow(1);
        p->accept();
    });
    script.OnModal<CKoldarStartDlg>([](CKoldarStartDlg* p) {
        EXPECT_EQ(p->windowTitle(), QString::fromUtf8("Товары"));
        p->Grid()->item(0, 2)->setText(QString::fromUtf8("с экрана"));
        p->accept();
    });
    script.AnswerBox(QMessageBox::Ok);
    frame.Action(ID_KOLDAR)->trigger();

    EXPECT_TRUE(script.Done());
    ASSERT_EQ(script.arrBoxTexts.size(), 1u);
    EXPECT_EQ(script.arrBoxTexts[0], "Успешно завершено\n\nТовары: добавлено 3, изменено 0, удалено 0, ошибок 0");
    EXPECT_EQ(script.arrBoxCaptions[0], "Товары");
    // The value typed into the start dialog went in as it was typed.
    EXPECT_EQ(Count(dst, "select count(*) from goods where note = 'с экрана'"), "3");
    const std::string strLog = Protocol();
    EXPECT_NE(strLog.find(">>> START KOLDAR"), std::string::npos);
    EXPECT_NE(strLog.find(">>> STOP KOLDAR"), std::string::npos);
    EXPECT_EQ(frame.windowTitle(), QString::fromUtf8("Колдар"));
    EXPECT_TRUE(frame.Action(ID_KOLDAR)->isEnabled());
}

TEST_F(DesktopRunTest, RowErrorsAnsweredAndTheProtocolOpensInTheEditor) {
    ASSERT_TRUE(src.Exec("create table goods (id integer, name varchar(20))"));
    ASSERT_TRUE(src.Exec("insert into goods values (1, 'one'), (null, 'bad'), (3, 'three')"));
    ASSERT_TRUE(dst.Exec("create table goods (id integer not null, name varchar(20), note varchar(20))"));
    ASSERT_TRUE(dst.Exec("create unique index goods_pk on goods (id)"));
    WriteProfile("select id, name from goods order by name", "ADD", "K:id=$id;name=$name;note=:note");

    // A run before this one in the same protocol file.
    std::ofstream(dir / "run.log", std::ios::binary) << "\r\n>>> START KOLDAR\r\nearlier\r\n>>> STOP KOLDAR\r\n";
    CMainFrame frame("");
    frame.show();
    ModalScript script;
    script.OnModal<CGetPPLDlg>([](CGetPPLDlg* p) {
        p->List()->setCurrentRow(1);
        p->accept();
    });
    script.OnModal<CKoldarStartDlg>([](CKoldarStartDlg* p) { p->accept(); });
    script.AnswerBox(QMessageBox::Yes);  // the row error: go on
    script.AnswerBox(QMessageBox::Yes);  // the summary: show the protocol
    frame.Action(ID_KOLDAR)->trigger();

    EXPECT_TRUE(script.Done());
    ASSERT_EQ(script.arrBoxTexts.size(), 2u);
    EXPECT_EQ(script.arrBoxCaptions[0], "Товары");
    EXPECT_EQ(script.arrBoxTexts[1],
              "Завершено с ошибками!\n\nТовары: добавлено 2, изменено 0, удалено 0, ошибок 1\n\nПредупреждений: "
              "0\nОшибок: 1\n\nПоказать файл протокола ошибок?");
    EXPECT_EQ(Count(dst, "select count(*) from goods"), "2");
    CPadView* pPad = frame.ActivePad();
    ASSERT_NE(pPad, nullptr);
    EXPECT_EQ(pPad->Path(), (dir / "run.log").string());
    EXPECT_TRUE(pPad->toPlainText().contains(">>> STOP KOLDAR"));
    EXPECT_FALSE(pPad->toPlainText().contains('\r'));
    // The editor shows this run, not the first line of the file: the cursor
    // stands on the last start line.
    const QString strText = pPad->toPlainText();
    EXPECT_EQ(pPad->textCursor().block().text(), ">>> START KOLDAR");
    EXPECT_EQ(pPad->textCursor().position(), strText.lastIndexOf(">>> START KOLDAR"));
}

// The start dialog's file of the failed rows: the row the destination
// refused is written there and the summary names the file; a file of the
// run's own is refused before any row is written.
TEST_F(DesktopRunTest, FailedRowsIntoTheFileTheStartDialogNames) {
    ASSERT_TRUE(src.Exec("create table goods (id integer, name varchar(20))"));
    ASSERT_TRUE(src.Exec("insert into goods values (1, 'one'), (null, 'bad'), (3, 'three')"));
    ASSERT_TRUE(dst.Exec("create table goods (id integer not null, name varchar(20), note varchar(20))"));
    ASSERT_TRUE(dst.Exec("create unique index goods_pk on goods (id)"));
    WriteProfile("select id, name from goods order by name", "ADD", "K:id=$id;name=$name;note=:note");
    const std::string strRejects = (dir / "rejects.csv").string();
    const std::string strProfile = (dir / "p.ppl").string();
    for (const std::string& strFile : {strProfile, strRejects}) {
        SCOPED_TRACE(strFile);
        CMainFrame frame("");
        frame.show();
        ModalScript script;
        script.OnModal<CGetPPLDlg>([](CGetPPLDlg* p) {
            p->List()->setCurrentRow(1);
            p->accept();
        });
        script.OnModal<CKoldarStartDlg>([strFile](CKoldarStartDlg* p) {
            p->RejectsEdit()->setText(QString::fromStdString(strFile));
            p->accept();
        });
        if (strFile == strProfile) {
            script.AnswerBox(QMessageBox::Ok);  // the refusal
        } else {
            script.AnswerBox(QMessageBox::No);  // the row error: go on, show no more
            script.AnswerBox(QMessageBox::No);  // the summary: no protocol
        }
        frame.Action(ID_KOLDAR)->trigger();
        EXPECT_TRUE(script.Done());
        ASSERT_FALSE(script.arrBoxTexts.empty());
        if (strFile == strProfile) {
            EXPECT_EQ(script.arrBoxTexts.back(),
                      "Невозможно открыть файл:\nФайл отклоненных строк не может быть файлом профиля, настроек, "
                      "протокола, сообщений или базы данных: " +
                          strProfile);
            EXPECT_EQ(Count(dst, "select count(*) from goods"), "0");
            continue;
        }
        EXPECT_NE(script.arrBoxTexts.back().find("\nФайл отклоненных строк: " + strRejects + " (строк: 1)"),
                  std::string::npos)
            << script.arrBoxTexts.back();
        EXPECT_EQ(Count(dst, "select count(*) from goods"), "2");
        const std::string strCsv = test::ReadFile(strRejects);
        EXPECT_EQ(strCsv.rfind("\xEF\xBB\xBFjob,key,values,message,id,name\r\nТовары,id=NULL,id=NULL name='bad',\"", 0),
                  0u)
            << strCsv;
        EXPECT_EQ(strCsv.substr(strCsv.size() - 8), "\",,bad\r\n") << strCsv;
    }
}

// "Пробный запуск" in the start dialog: the run writes what it would change
// to the file named there, one column per value, and leaves the destination
// as it was; a dry run into a file of the run's own is refused first.
TEST_F(DesktopRunTest, DryRunFromTheStartDialog) {
    ASSERT_TRUE(src.Exec("create table goods (id integer, name varchar(20))"));
    ASSERT_TRUE(src.Exec("insert into goods values (1, 'один, \"1\"'), (2, ''), (3, null)"));
    ASSERT_TRUE(dst.Exec("create table goods (id integer not null, name varchar(20), note varchar(20))"));
    ASSERT_TRUE(dst.Exec("create unique index goods_pk on goods (id)"));
    ASSERT_TRUE(dst.Exec("insert into goods values (1, 'old', 'нет'), (3, 'x', 'нет')"));
    WriteProfile("select id, name from goods order by id", "REPLACE", "K:id=$id;name=$name;note=:note");
    const std::string strDryRun = (dir / "dry run.csv").string();
    const std::string strProfile = (dir / "p.ppl").string();
    const std::string strBefore = Count(dst, "select group_concat(id || ':' || coalesce(name, '~'), ',') from goods");
    for (const std::string& strFile : {strProfile, strDryRun}) {
        SCOPED_TRACE(strFile);
        CMainFrame frame("");
        frame.show();
        ModalScript script;
        script.OnModal<CGetPPLDlg>([](CGetPPLDlg* p) {
            p->List()->setCurrentRow(1);
            p->accept();
        });
        script.OnModal<CKoldarStartDlg>([strFile](CKoldarStartDlg* p) {
            EXPECT_FALSE(p->DryRunEdit()->isEnabled());
            p->DryRunCheck()->setChecked(true);
            EXPECT_TRUE(p->DryRunEdit()->isEnabled());
            p->DryRunEdit()->setText(QString::fromStdString(strFile));
            p->accept();
        });
        script.nOtherBoxes = QMessageBox::Ok;  // the refusal, the summary
        frame.Action(ID_KOLDAR)->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(Count(dst, "select group_concat(id || ':' || coalesce(name, '~'), ',') from goods"), strBefore);
        if (strFile == strProfile) {
            ASSERT_FALSE(script.arrBoxTexts.empty());
            EXPECT_NE(script.arrBoxTexts.back().find("Файл проверки не может быть файлом профиля"), std::string::npos)
                << script.arrBoxTexts.back();
            continue;
        }
        EXPECT_EQ(frame.LastOutcome().strDryRun, strDryRun);
        EXPECT_EQ(test::ReadFile(strDryRun),
                  "\xEF\xBB\xBFjob,action,key,changes,id,name,note\r\n"
                  "Товары,update,id=1,\"name: 'old' -> 'один, \"\"1\"\"'\",1,\"один, \"\"1\"\"\",нет\r\n"
                  "Товары,insert,id=2,,2,\"\",нет\r\n"
                  "Товары,update,id=3,name: 'x' -> NULL,3,,нет\r\n");
    }
}

TEST_F(DesktopRunTest, AbortFromTheProgressDialogInTheMiddleOfALongJob) {
    ASSERT_TRUE(src.Exec("create table goods (id integer not null, name varchar(20))"));
    ASSERT_TRUE(
        src.Exec("with recursive c(x) as (select 1 union all select x + 1 from c where x < 60000) "
                 "insert into goods select x, 'n' || x from c"));
    ASSERT_TRUE(dst.Exec("create table goods (id integer not null, name varchar(20), note varchar(20))"));
    ASSERT_TRUE(dst.Exec("create unique index goods_pk on goods (id)"));
    WriteProfile("select id, name from goods order by id", "ADD", "K:id=$id;name=$name;note=:note");

    CMainFrame frame("");
    frame.show();
    ModalScript script;
    script.OnModal<CGetPPLDlg>([](CGetPPLDlg* p) {
        p->List()->setCurrentRow(1);
        p->accept();
    });
    script.OnModal<CKoldarStartDlg>([](CKoldarStartDlg* p) { p->accept(); });
    bool bMenuOffDuringRun = false;
    script.Then([&] {
        // Rows are being written, whole batches of them committed: the bar
        // has moved, and "Прервать" answers.
        CProgressDlg* p = test::FindTopLevel<CProgressDlg>();
        if (!p || p->Bar()->value() < 20 || !p->AbortButton()->isEnabled()) return false;
        bMenuOffDuringRun = !frame.Action(ID_KOLDAR)->isEnabled();
        // Clicked from the event loop: the question it opens is answered by
        // the next step of this script's timer.
        QTimer::singleShot(0, p->AbortButton(), &QAbstractButton::click);
        return true;
    });
    // While the question is open the run waits before its next row: the
    // bar stands still (a run going on would move it by several per cent in
    // 300 ms).
    QElapsedTimer asking;
    int nPosAsked = -1;
    bool bStoodStill = false;
    script.Then([&] {
        CProgressDlg* p = test::FindTopLevel<CProgressDlg>();
        if (!p || !dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) return false;
        // The first look after the bar has shown where the run stopped.
        if (!asking.isValid()) asking.start();
        if (asking.elapsed() < 150) return false;
        if (nPosAsked < 0) nPosAsked = p->Bar()->value();
        if (asking.elapsed() < 450) return false;
        bStoodStill = p->Bar()->value() == nPosAsked;
        return true;
    });
    script.AnswerBox(QMessageBox::Yes);  // "Прервать процесс?"
    script.nOtherBoxes = QMessageBox::Ok;
    frame.Action(ID_KOLDAR)->trigger();

    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(bMenuOffDuringRun);
    EXPECT_TRUE(bStoodStill);
    ASSERT_GE(script.arrBoxTexts.size(), 1u);
    EXPECT_EQ(script.arrBoxTexts[0], "Прервать процесс?");
    EXPECT_TRUE(frame.LastOutcome().bAborted);
    const int nRows = std::stoi(Count(dst, "select count(*) from goods"));
    EXPECT_GT(nRows, 0);
    EXPECT_LT(nRows, 60000);
    EXPECT_NE(Protocol().find(">>> STOP KOLDAR"), std::string::npos);
    EXPECT_EQ(test::FindTopLevel<CProgressDlg>(), nullptr);
}

TEST_F(DesktopRunTest, ClosingTheWindowDuringARunAsksFirst) {
    ASSERT_TRUE(src.Exec("create table goods (id integer not null, name varchar(20))"));
    ASSERT_TRUE(
        src.Exec("with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000) "
                 "insert into goods select x, 'n' || x from c"));
    ASSERT_TRUE(dst.Exec("create table goods (id integer not null, name varchar(20), note varchar(20))"));
    ASSERT_TRUE(dst.Exec("create unique index goods_pk on goods (id)"));
    WriteProfile("select id, name from goods order by id", "ADD", "K:id=$id;name=$name;note=:note");

    // No: the run goes on to its end and the window stays; Yes: the run
    // stops and the window closes after it.
    for (const bool bStop : {false, true}) {
        SCOPED_TRACE(bStop ? "Yes" : "No");
        ASSERT_TRUE(dst.Exec("delete from goods"));
        CMainFrame frame("");
        frame.show();
        ModalScript script;
        script.OnModal<CGetPPLDlg>([](CGetPPLDlg* p) {
            p->List()->setCurrentRow(1);
            p->accept();
        });
        script.OnModal<CKoldarStartDlg>([](CKoldarStartDlg* p) { p->accept(); });
        script.Then([&frame] {
            CProgressDlg* p = test::FindTopLevel<CProgressDlg>();
            if (!p || p->Bar()->value() < 2) return false;
            QTimer::singleShot(0, &frame, &QWidget::close);
            return true;
        });
        script.AnswerBox(bStop ? QMessageBox::Yes : QMessageBox::No);  // "Прервать процесс?"
        script.nOtherBoxes = QMessageBox::Ok;
        frame.Action(ID_KOLDAR)->trigger();
        QTest::qWait(50);

        EXPECT_TRUE(script.Done());
        ASSERT_GE(script.arrBoxTexts.size(), 2u);
        EXPECT_EQ(script.arrBoxTexts[0], "Прервать процесс?");
        EXPECT_EQ(frame.LastOutcome().bAborted, bStop);
        EXPECT_EQ(Count(dst, "select count(*) from goods") == "20000", !bStop);
        EXPECT_EQ(frame.isVisible(), !bStop);
    }
}

TEST_F(DesktopRunTest, DirectImportAndAMissingProfile) {
    // UseImp with a PplImp that is in the list: the run starts without the
    // selection dialog; a profile file that is gone stops it early.
    WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "UseImp", 1u);
    WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "PplImp", "OTHER.PPL");
    LoadSettings();
    CMainFrame frame("");
    frame.show();
    ModalScript script;
    script.AnswerBox(QMessageBox::Ok);
    frame.Action(ID_IMPORT)->trigger();
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(script.arrBoxTexts.size(), 1u);
    EXPECT_EQ(script.arrBoxTexts[0], "Ошибка чтения файла:\n" + dir.string() + "/OTHER.PPL");
    EXPECT_EQ(frame.LastOutcome().nResult, 0);

    // A PplImp that is not in the list: nothing happens.
    AppSettings.PplImp = "none.ppl";
    frame.Action(ID_IMPORT)->trigger();
    EXPECT_EQ(script.arrBoxTexts.size(), 1u);
}

// Import and Export run the file of their own command, whatever type the
// list entries were given since (Export ran the import profile when the
// export entry was of the import type). The files are missing: the box
// names the one that was run.
TEST_F(DesktopRunTest, ImportAndExportRunTheFileOfTheCommand) {
    WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "UseImp", 1u);
    WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "UseExp", 1u);
    WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "PplImp", "imp.ppl");
    WriteRegString(HKEY_LOCAL_MACHINE, kOptionsKey, "PplExp", "exp.ppl");
    for (int nImpType : {kPplTransfer, kPplImport, kPplExport}) {
        for (int nExpType : {kPplTransfer, kPplImport, kPplExport}) {
            SCOPED_TRACE(std::to_string(nImpType) + "/" + std::to_string(nExpType));
            const int nImp = ProfileList.StoreEntry(-1, nImpType, "imp.ppl", "Импорт товаров");
            const int nExp = ProfileList.StoreEntry(-1, nExpType, "exp.ppl", "Выгрузка товаров");
            ASSERT_GE(nImp, 0);
            ASSERT_GE(nExp, 0);
            LoadSettings();
            CMainFrame frame("");
            frame.show();
            for (const auto& [nId, strFile] : {std::pair{ID_IMPORT, "imp.ppl"}, std::pair{ID_EXPORT, "exp.ppl"}}) {
                ModalScript script;
                script.AnswerBox(QMessageBox::Ok);
                frame.Action(nId)->trigger();
                EXPECT_TRUE(script.Done());
                ASSERT_EQ(script.arrBoxTexts.size(), 1u);
                EXPECT_EQ(script.arrBoxTexts[0], "Ошибка чтения файла:\n" + dir.string() + "/" + strFile);
            }
            ProfileList.DeleteEntry(nExp);
            ProfileList.DeleteEntry(nImp);
        }
    }
}

}  // namespace
}  // namespace koldar

namespace koldar {
namespace {

TEST_F(DesktopRunTest, BatchRunOfTheProgramWithAQuotedPath) {
    // The program itself, as a shell starts it: "-f" with a path that holds a
    // blank, "-p" with a value, "-v" (no boxes); the main window shows while
    // the profile runs, then the program ends with the run's exit code.
    ASSERT_TRUE(src.Exec("create table goods (id integer not null, name varchar(20))"));
    ASSERT_TRUE(src.Exec("insert into goods values (1, 'one'), (2, 'two')"));
    ASSERT_TRUE(dst.Exec("create table goods (id integer not null, name varchar(20), note varchar(20))"));
    ASSERT_TRUE(dst.Exec("create unique index goods_pk on goods (id)"));
    WriteProfile("select id, name from goods order by id", "ADD", "K:id=$id;name=$name;note=:note");
    std::filesystem::create_directories(dir / "my profiles");
    std::filesystem::rename(dir / "p.ppl", dir / "my profiles" / "p.ppl");
    const std::string strCommand = "QT_QPA_PLATFORM=offscreen '" + std::string(KOLDAR_BINARY) + "' -v -f '" +
                                   (dir / "my profiles" / "p.ppl").string() + "' -p '[note=batch]' >/dev/null 2>&1";
    const int nStatus = std::system(strCommand.c_str());
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_EQ(Count(dst, "select count(*) from goods where note = 'batch'"), "2");
    EXPECT_NE(Protocol().find(">>> STOP KOLDAR"), std::string::npos);

    // A profile that cannot be read: the run stops before the jobs (code 2).
    const int nMissing = std::system(
        ("QT_QPA_PLATFORM=offscreen '" + std::string(KOLDAR_BINARY) + "' -v -f /nonexistent/p.ppl >/dev/null 2>&1")
            .c_str());
    ASSERT_TRUE(WIFEXITED(nMissing));
    EXPECT_EQ(WEXITSTATUS(nMissing), 2);
}

TEST_F(DesktopRunTest, WindowPositionKeptAndBroughtBackOnScreen) {
    WriteRegDword(HKEY_LOCAL_MACHINE, kOptionsKey, "SavePos", 1u);
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameX", static_cast<int32_t>(-30000));
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameY", static_cast<int32_t>(50));
    LoadSettings();
    CMainFrame frame("");
    QRect rcScreen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(rcScreen.intersects(QRect(frame.pos(), frame.size())));  // not where no one can see it

    frame.show();
    frame.move(120, 80);
    frame.resize(500, 300);
    QApplication::processEvents();
    int32_t nX = 0, nW = 0;
    ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameX", nX, 0);
    ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameW", nW, 0);
    EXPECT_EQ(nX, frame.frameGeometry().x());
    EXPECT_EQ(nW, 500);

    // Without SavePos nothing is written.
    AppSettings.SavePos = 0;
    frame.resize(520, 300);
    QApplication::processEvents();
    ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, "FrameW", nW, 0);
    EXPECT_EQ(nW, 500);
}

}  // namespace
}  // namespace koldar

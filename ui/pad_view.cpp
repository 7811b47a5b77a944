/*
 * Implements a plain-text editor view that loads and saves files in UTF-8 or Windows-1251, asks
 * about unsaved changes on close, keeps page margins, prints, and offers a modeless
 * find-and-replace dialog. Open records the detected encoding and BOM in m_bUtf8 and m_bBom, and
 * SaveTo writes the file back the same way, so a file keeps its encoding. m_strPath and m_strTitle
 * follow the last successful open or save, and PageSetup and PrintOn share m_margins, kept in
 * twips. CFindDlg works on its view's text cursor, so each search starts from the current cursor
 * or selection.
 */
#include "ui/pad_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <fstream>
#include <iterator>

#include "errors/errors.h"
#include "runio/protocol.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/ui_rules.h"
#include "values/codepage.h"
#include "values/text_utf8.h"

namespace koldar {

namespace {

// Counts new documents for the whole run, so untitled views are numbered 1, 2, 3 and no number is
// reused after its view closes.
int g_nNewDocuments = 0;
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

CPadView::CPadView(QWidget* pParent) : QPlainTextEdit(pParent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    m_strTitle = Tr("Новый") + QString::number(++g_nNewDocuments);
    ApplyFont();
    UpdateTitle();
    // The title is rebuilt whenever the document's modified flag changes, whether by editing, undo
    // or the setModified calls in Open and SaveTo.
    connect(document(), &QTextDocument::modificationChanged, this, [this](bool) { UpdateTitle(); });
}

void CPadView::ApplyFont() {
    QFont font("Arial", 10);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    setFont(font);
}

void CPadView::UpdateTitle() { setWindowTitle(m_strTitle + (document()->isModified() ? "[*]" : "")); }

bool CPadView::Open(const std::string& strPath, bool bShowErrors) {
    std::ifstream in(strPath, std::ios::binary);
    std::string strBytes;
    if (in) strBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Fails when the file cannot be opened or the stream reports an error, leaving the current
    // text, path and title unchanged.
    if (!in || in.bad()) {
        if (bShowErrors) ShowWarning(this, Tr("Колдар"), TrQ(GetErrorText(kErrFileOpen, strPath)));
        return false;
    }
    // A protocol written with LogUtf8, or a file from another editor, is
    // UTF-8; everything else of the program is Windows-1251.
    m_bUtf8 = LooksLikeUtf8(strBytes);
    // A BOM is looked for only in text judged UTF-8 and is stripped before display; m_bBom
    // remembers it so SaveTo puts it back.
    m_bBom = m_bUtf8 && strBytes.compare(0, 3, kUtf8Bom) == 0;
    if (m_bBom) strBytes.erase(0, 3);
    QString strText = ToQ(m_bUtf8 ? strBytes : ToUtf8(strBytes, CodePage::Win1251));
    strText.replace("\r\n", "\n");
    setPlainText(strText);
    // Cleared after loading so a just-opened file counts as unchanged and closes without a prompt.
    document()->setModified(false);
    m_strPath = strPath;
    // The title is the part after the last '/', e.g. "/data/log.txt" gives "log.txt"; a path
    // without '/' is used whole.
    m_strTitle = ToQ(
        strPath.substr(strPath.find_last_of('/') == std::string::npos ? 0 : strPath.find_last_of('/') + 1));
    ApplyFont();
    UpdateTitle();
    return true;
}

bool CPadView::SaveTo(const std::string& strPath, bool bShowErrors) {
    const std::string strText = ToCrLf(FromQ(toPlainText()));
    std::string strBytes, strBad;
    if (m_bUtf8) {
        strBytes = (m_bBom ? std::string(kUtf8Bom) : std::string()) + strText;
    } else if (!FromUtf8Exact(strText, CodePage::Win1251, strBytes, &strBad)) {
        // Written with a replacement the file would hold another text.
        if (bShowErrors)
            ShowWarning(
                this, Tr("Колдар"),
                TrQ("Символа " + strBad + " нет в кодировке Windows-1251 этого файла; файл не сохранен:\n" + strPath));
        return false;
    }
    // The file is opened only after encoding has succeeded, so a text with a character missing
    // from Windows-1251 never truncates the existing file.
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    if (out) out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
    // Closing before the check makes a failed flush of the written bytes count as a write error
    // too.
    out.close();
    if (!out) {
        if (bShowErrors) ShowWarning(this, Tr("Колдар"), TrQ(GetErrorText(kErrFileWrite, strPath)));
        return false;
    }
    // The path and title change only after a successful write, so a failed Save As keeps the old
    // name.
    m_strPath = strPath;
    m_strTitle = ToQ(
        strPath.substr(strPath.find_last_of('/') == std::string::npos ? 0 : strPath.find_last_of('/') + 1));
    document()->setModified(false);
    UpdateTitle();
    return true;
}

bool CPadView::Save() {
    if (m_strPath.empty()) return SaveAs();
    return SaveTo(m_strPath);
}

bool CPadView::SaveAs() {
    const QString strFile = QFileDialog::getSaveFileName(this, Tr("Сохранить как"), m_strTitle + ".txt",
                                                         Tr("Текстовые файлы (*.txt)"));
    // An empty name means the dialog was cancelled; returning false lets closeEvent keep the
    // window open.
    if (strFile.isEmpty()) return false;
    return SaveTo(strFile.toLocal8Bit().toStdString());
}

void CPadView::ShowLast(const QString& strLine) {
    // Walks back from the last block, so the last line that begins with strLine is shown; nothing
    // moves when no line matches.
    for (QTextBlock block = document()->lastBlock(); block.isValid(); block = block.previous()) {
        if (!block.text().startsWith(strLine)) continue;
        // At the end first, so that scrolling back brings the line to the top.
        moveCursor(QTextCursor::End);
        ensureCursorVisible();
        QTextCursor cursor(block);
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
}

void CPadView::CloseDiscarding() {
    // Set before closing so closeEvent skips the save prompt and the edits are dropped; when there
    // is a parent window it is closed instead of the view alone.
    m_bDiscard = true;
    if (parentWidget()) parentWidget()->close();
    else close();
}

void CPadView::closeEvent(QCloseEvent* pEvent) {
    if (!m_bDiscard && document()->isModified()) {
        const IRunUi::Answer a = ShowMessageBox(this, IRunUi::Icon::Warning, Tr("Колдар"),
                                                Tr("Сохранить изменения в %1?").arg(m_strTitle),
                                                IRunUi::Buttons::YesNoCancel, IRunUi::Answer::Yes);
        // Cancel, which Escape and the close box also give, keeps the window; Yes closes only if
        // the save succeeded, and No closes without saving.
        if (a == IRunUi::Answer::Cancel || (a == IRunUi::Answer::Yes && !Save())) {
            pEvent->ignore();
            return;
        }
    }
    QPlainTextEdit::closeEvent(pEvent);
}

bool CPadView::UsUnits() { return QLocale().measurementSystem() == QLocale::ImperialUSSystem; }

void CPadView::PageSetup() {
    const bool bUs = UsUnits();
    // The dialog works in millimetres or inches; its values are kept in
    // hundredths of a millimetre or thousandths of an inch.
    const double dScale = bUs ? 1000.0 : 100.0;
    const QPageLayout::Unit nUnit = bUs ? QPageLayout::Inch : QPageLayout::Millimeter;
    QPrinter printer;
    printer.setPageMargins(
        QMarginsF(TwipsToPageUnit(m_margins.nLeft, bUs) / dScale, TwipsToPageUnit(m_margins.nTop, bUs) / dScale,
                  TwipsToPageUnit(m_margins.nRight, bUs) / dScale, TwipsToPageUnit(m_margins.nBottom, bUs) / dScale),
        nUnit);
    QPageSetupDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const QMarginsF m = printer.pageLayout().margins(nUnit);
    // Rounds half away from zero to a whole unit before converting back to twips: 20.004 mm with
    // dScale 100 gives 2000.4 + 0.5 = 2000.9, truncated to 2000 hundredths.
    auto back = [&](double d) { return PageUnitToTwips(static_cast<int>(d * dScale + (d >= 0 ? 0.5 : -0.5)), bUs); };
    m_margins.nLeft = back(m.left());
    m_margins.nTop = back(m.top());
    m_margins.nRight = back(m.right());
    m_margins.nBottom = back(m.bottom());
}

void CPadView::PrintOn(QPrinter& printer) {
    // Twips are 1/1440 inch.
    printer.setPageMargins(QMarginsF(m_margins.nLeft / 1440.0, m_margins.nTop / 1440.0, m_margins.nRight / 1440.0,
                                     m_margins.nBottom / 1440.0),
                           QPageLayout::Inch);
    // The text is printed from a separate document given the view's font, leaving the view's own
    // document and cursor untouched.
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setPlainText(toPlainText());
    doc.print(&printer);
}

bool CPadView::PrintToPdf(const QString& strFile) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(strFile);
    PrintOn(printer);
    return QFileInfo::exists(strFile);
}

void CPadView::Print() {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer on this machine: the text goes into a PDF file.
        QString strDefault = m_strPath.empty() ? m_strTitle + ".pdf" : ToQ(m_strPath) + ".pdf";
        const QString strFile = QFileDialog::getSaveFileName(this, Tr("Печать в файл PDF"), strDefault, "PDF (*.pdf)");
        if (!strFile.isEmpty()) PrintToPdf(strFile);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() == QDialog::Accepted) PrintOn(printer);
}

void CPadView::ShowFind(bool bReplace) {
    // The dialog is modeless and deletes itself on close; each call opens a new one, so several
    // can be open on one view.
    auto* pDlg = new CFindDlg(this, bReplace);
    pDlg->setAttribute(Qt::WA_DeleteOnClose);
    pDlg->show();
}

CFindDlg::CFindDlg(CPadView* pView, bool bReplace) : QDialog(pView), m_pView(pView) {
    setWindowTitle(bReplace ? Tr("Заменить") : Tr("Найти"));
    auto* pLayout = new QHBoxLayout(this);
    auto* pForm = new QFormLayout;
    m_pFind = new QLineEdit(pView->textCursor().selectedText(), this);
    m_pReplace = new QLineEdit(this);
    m_pCase = new QCheckBox(Tr("С учетом регистра"), this);
    pForm->addRow(Tr("Образец:"), m_pFind);
    if (bReplace) pForm->addRow(Tr("Заменить на:"), m_pReplace);
    else m_pReplace->hide();
    pForm->addRow(m_pCase);
    pLayout->addLayout(pForm);
    auto* pButtons = new QVBoxLayout;
    auto* pNext = new QPushButton(Tr("Найти далее"), this);
    pNext->setDefault(true);
    pButtons->addWidget(pNext);
    connect(pNext, &QPushButton::clicked, this, [this] { FindNext(); });
    if (bReplace) {
        auto* pOne = new QPushButton(Tr("Заменить"), this);
        auto* pAll = new QPushButton(Tr("Заменить все"), this);
        pButtons->addWidget(pOne);
        pButtons->addWidget(pAll);
        connect(pOne, &QPushButton::clicked, this, [this] { ReplaceOne(); });
        connect(pAll, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    }
    auto* pCancel = new QPushButton(Tr("Отмена"), this);
    pButtons->addWidget(pCancel);
    pButtons->addStretch();
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    pLayout->addLayout(pButtons);
}

bool CFindDlg::FindNext() {
    // An empty pattern returns false without a beep. The search runs forward from the view's
    // cursor and QPlainTextEdit::find does not wrap, so past the last match it beeps.
    if (m_pFind->text().isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (m_pCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (m_pView->find(m_pFind->text(), flags)) return true;
    QApplication::beep();
    return false;
}

bool CFindDlg::ReplaceOne() {
    QTextCursor cursor = m_pView->textCursor();
    const Qt::CaseSensitivity cs = m_pCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Replaces only when the selection already equals the pattern under the case setting, so the
    // first press with nothing matching only finds the next occurrence.
    if (cursor.hasSelection() && cursor.selectedText().compare(m_pFind->text(), cs) == 0)
        cursor.insertText(m_pReplace->text());
    return FindNext();
}

int CFindDlg::ReplaceAll() {
    if (m_pFind->text().isEmpty()) return 0;
    QTextCursor start = m_pView->textCursor();
    start.movePosition(QTextCursor::Start);
    m_pView->setTextCursor(start);
    QTextDocument::FindFlags flags;
    if (m_pCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    int n = 0;
    QTextCursor edit = m_pView->textCursor();
    // The edit block groups every replacement into one undo step.
    edit.beginEditBlock();
    while (m_pView->find(m_pFind->text(), flags)) {
        QTextCursor found = m_pView->textCursor();
        found.insertText(m_pReplace->text());
        ++n;
    }
    edit.endEditBlock();
    return n;
}

}  // namespace koldar

// The text editor: one window per text document inside the main window.
// Files are written with CR LF line ends, in the encoding they were read in:
// a file that looks like UTF-8 (a protocol written with LogUtf8) stays
// UTF-8; any other, and a new document, is Windows-1251.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <string>

class QLineEdit;
class QCheckBox;
class QPrinter;

namespace koldar {

// Margins of printing, in twips.
struct _PAGE_MARGINS {
    int nLeft = 1140, nRight = 1140, nTop = 1440, nBottom = 1440;
};

class CPadView : public QPlainTextEdit {
public:
    // A new document titled "Новый" with its running number.
    explicit CPadView(QWidget* pParent = nullptr);

    // Reads a file; false (with the error box) when it cannot be read.
    bool Open(const std::string& strPath, bool bShowErrors = true);
    // Saves under the document's path, or asks for one when it has none.
    bool Save();
    bool SaveAs();
    // Writes the text to `strPath`; false (with the error box) on failure.
    // A Windows-1251 document with a character that code page lacks is not
    // written: the box names the character, and the file stays as it was.
    bool SaveTo(const std::string& strPath, bool bShowErrors = true);
    // Whether the document is written as UTF-8 (else Windows-1251).
    bool IsUtf8() const { return m_bUtf8; }

    // 32799: close at once, without asking.
    void CloseDiscarding();
    // Puts the cursor at the start of the last line that begins with
    // `strLine` and that line at the top of the view (the protocol of the
    // last run); nothing happens when there is none.
    void ShowLast(const QString& strLine);

    // Page set-up in the user's unit; margins kept in twips.
    void PageSetup();
    const _PAGE_MARGINS& Margins() const { return m_margins; }
    void SetMargins(const _PAGE_MARGINS& margins) { m_margins = margins; }
    // Prints with the print dialog, or into a PDF file when no printer exists.
    void Print();
    bool PrintToPdf(const QString& strFile);

    void ShowFind(bool bReplace);

    const std::string& Path() const { return m_strPath; }
    QString Title() const { return m_strTitle; }
    // Whether the page set-up shows thousandths of an inch.
    static bool UsUnits();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void ApplyFont();
    void UpdateTitle();
    void PrintOn(QPrinter& printer);

    std::string m_strPath;
    QString m_strTitle;
    _PAGE_MARGINS m_margins;
    bool m_bDiscard = false;
    bool m_bUtf8 = false;  // the file was UTF-8
    bool m_bBom = false;   // ... and began with a byte order mark
};

// Find and replace in one editor.
class CFindDlg : public QDialog {
public:
    CFindDlg(CPadView* pView, bool bReplace);
    // The next occurrence after the cursor; false when there is none.
    bool FindNext();
    // Replaces the selection when it is the text sought, then finds the next.
    bool ReplaceOne();
    int ReplaceAll();
    QLineEdit* FindEdit() const { return m_pFind; }
    QLineEdit* ReplaceEdit() const { return m_pReplace; }

private:
    CPadView* m_pView;
    QLineEdit *m_pFind, *m_pReplace;
    QCheckBox* m_pCase;
};

}  // namespace koldar

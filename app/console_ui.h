// The run interface of the console runner. It never waits for input: boxes
// are written to standard error and answered at once (go on, keep showing,
// never stop at a trace prompt); progress goes to standard error while it
// is a terminal; Ctrl+C, SIGTERM and SIGHUP ask the run to stop like
// "Прервать" (a signal ignored when the runner starts stays ignored).
#pragma once

#include <string>

#include "runio/run_ui.h"
#include "values/charset.h"

namespace koldar {

class ConsoleRunUi : public IRunUi {
public:
    ConsoleRunUi();
    ~ConsoleRunUi() override;

    // A text of the program (UTF-8) in the terminal's encoding.
    std::string ToTerminal(const std::string& strText) const;
    // Text typed on the terminal, as the program's UTF-8.
    std::string FromTerminal(const std::string& strText) const;
    // Typed text (a "-p" value) as UTF-8: false, with the reason in
    // strError, when it is no text of the terminal's character set.
    bool TakeFromTerminal(const std::string& strText, std::string& strOut, std::string& strError) const;
    // The terminal's character set as the locale names it.
    const std::string& TerminalCharset() const { return m_strCharset; }
    // Sends the lines of PrintOut to standard error (standard output carries a file).
    void SetOutputToError(bool bOn) { m_bOutToError = bOn; }
    // Writes one line to standard error / standard output.
    void PrintError(const std::string& strText) const;
    void PrintOut(const std::string& strText) const;

    // The answer a box gets without asking: warnings with Yes/No(/Cancel)
    // (go on after a row error, keep showing messages) are answered Yes,
    // questions (a trace prompt, "Прервать процесс?") No, single buttons OK.
    static Answer AutomaticAnswer(Icon icon, Buttons buttons);

    Answer MessageBox(Icon icon, const std::string& strCaption, const std::string& strText, Buttons buttons,
                      Answer defaultAnswer) override;
    void CreateStatus() override {}
    void SetStatusCaption(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void DestroyStatus() override {}
    bool IsMainMinimised() override { return false; }
    void SetMainTitle(const std::string&) override {}
    void CreateProgress(const std::string& strCaption) override;
    void SetTopText(const std::string&) override {}
    void SetSecondText(const std::string&) override {}
    void SetBottomText(const std::string&) override {}
    void SetRange(int nLow, int nHigh) override;
    void SetPos(int nPos) override;
    void EnableAbort(bool) override {}
    void PumpMessage() override {}
    bool IsAborted() override;
    bool StopAsked() override;
    void DestroyProgress() override;
    bool RunStartDialog(const std::string&, std::vector<_KOLDAR_INFO>&, std::vector<_FLD_INFO>&) override {
        return true;  // never shown: the console runs are not interactive
    }
    void OpenDocument(const std::string& strPath) override;

private:
    bool m_bUtf8Terminal = true;
    bool m_bOutToError = false;
    std::string m_strCharset;  // nl_langinfo(CODESET)
    CCharset m_charset;        // the terminal's set, UTF-8 in the C locale
    bool m_bProgressTty = false;
    std::string m_strProgressCaption;
    int m_nLow = 0, m_nHigh = 100, m_nShown = -1;
};

}  // namespace koldar

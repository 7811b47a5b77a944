#include "app/console_ui.h"

#include <langinfo.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "runio/progress_text.h"
#include "values/text_utf8.h"

namespace koldar {
namespace {

// Lock-free, so that the signal handler may set it and the stop watcher's
// thread read it.
std::atomic<bool> g_bInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) { g_bInterrupted = true; }

// The signals that stop a console run the way "Прервать" does: Ctrl+C, and
// the polite ends of kill, timeout and service managers, and a terminal
// that was closed. The row in hand finishes and the run writes its stop
// lines, instead of the process dying in the middle of a row.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_arrOldActions[std::size(kStopSignals)];
bool g_arrInstalled[std::size(kStopSignals)] = {};

}  // namespace

ConsoleRunUi::ConsoleRunUi() {
    std::setlocale(LC_CTYPE, "");
    const char* szCodeset = nl_langinfo(CODESET);
    // A terminal set to Windows-1251 gets the texts in that code page; any
    // other gets UTF-8, the program's own form and what terminals of this
    // platform expect.
    m_bUtf8Terminal = !(szCodeset && (std::strstr(szCodeset, "1251") != nullptr));
    // Typed text is read in the locale's set; the C locale (ASCII, what a
    // cron job gets) names none, and the platform's UTF-8 is taken.
    m_strCharset = szCodeset ? szCodeset : "";
    std::string strIgnored;
    const bool bAscii = m_strCharset.empty() || m_strCharset == "ANSI_X3.4-1968" || m_strCharset == "ASCII";
    if (bAscii || !m_charset.Open(m_strCharset, strIgnored)) m_charset = CCharset();
    m_bProgressTty = isatty(STDERR_FILENO) != 0;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // Calls of the drivers under way are not broken by the signal: the run's
    // stop watcher cancels the statement in execution (StopAsked).
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        // A signal the caller chose to ignore (nohup, a background job)
        // stays ignored.
        g_arrInstalled[i] = false;
        if (sigaction(kStopSignals[i], nullptr, &g_arrOldActions[i]) != 0) continue;
        if (g_arrOldActions[i].sa_handler == SIG_IGN) continue;
        g_arrInstalled[i] = sigaction(kStopSignals[i], &sa, nullptr) == 0;
    }
}

ConsoleRunUi::~ConsoleRunUi() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        if (g_arrInstalled[i]) sigaction(kStopSignals[i], &g_arrOldActions[i], nullptr);
}

std::string ConsoleRunUi::ToTerminal(const std::string& strText) const {
    return m_bUtf8Terminal ? strText : FromUtf8Escaped(strText, CodePage::Win1251);
}

std::string ConsoleRunUi::FromTerminal(const std::string& strText) const { return m_charset.DecodeLenient(strText); }

bool ConsoleRunUi::TakeFromTerminal(const std::string& strText, std::string& strOut, std::string& strError) const {
    return m_charset.Decode(strText, strOut, strError);
}

void ConsoleRunUi::PrintError(const std::string& strText) const {
    std::fprintf(stderr, "%s\n", ToTerminal(strText).c_str());
    std::fflush(stderr);
}

void ConsoleRunUi::PrintOut(const std::string& strText) const {
    std::FILE* out = m_bOutToError ? stderr : stdout;
    std::fprintf(out, "%s\n", ToTerminal(strText).c_str());
    std::fflush(out);
}

IRunUi::Answer ConsoleRunUi::AutomaticAnswer(Icon icon, Buttons buttons) {
    if (buttons == Buttons::Ok) return Answer::Ok;
    return icon == Icon::Question ? Answer::No : Answer::Yes;
}

IRunUi::Answer ConsoleRunUi::MessageBox(Icon icon, const std::string& strCaption, const std::string& strText,
                                        Buttons buttons, Answer) {
    if (m_nShown >= 0) {  // end the progress line first
        std::fputc('\n', stderr);
        m_nShown = -1;
    }
    const char* szKind = icon == Icon::Warning ? "warning" : icon == Icon::Question ? "question" : "info";
    std::fprintf(stderr, "[%s] %s\n", szKind, ToTerminal(strCaption).c_str());
    PrintError(strText);
    return AutomaticAnswer(icon, buttons);
}

void ConsoleRunUi::CreateProgress(const std::string& strCaption) {
    m_strProgressCaption = strCaption;
    m_nShown = -1;
}

void ConsoleRunUi::SetRange(int nLow, int nHigh) {
    m_nLow = nLow;
    m_nHigh = nHigh;
}

void ConsoleRunUi::SetPos(int nPos) {
    if (!m_bProgressTty || m_nHigh <= m_nLow) return;
    const int nPercent = ProgressPercent(m_nLow, m_nHigh, nPos);
    if (nPercent == m_nShown) return;
    m_nShown = nPercent;
    std::fprintf(stderr, "\r%s", ToTerminal(ProgressOwnerTitle(nPercent, m_strProgressCaption)).c_str());
    std::fflush(stderr);
}

bool ConsoleRunUi::IsAborted() { return g_bInterrupted; }

bool ConsoleRunUi::StopAsked() { return g_bInterrupted; }

void ConsoleRunUi::DestroyProgress() {
    if (m_nShown >= 0) std::fputc('\n', stderr);
    m_nShown = -1;
}

void ConsoleRunUi::OpenDocument(const std::string& strPath) { PrintError(strPath); }

}  // namespace koldar

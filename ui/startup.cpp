/*
 * Parses the desktop command line and runs the program. Settings are loaded, the command-line
 * switches override them in memory, the language is chosen and the main window is shown. With
 * "-f", one profile run goes through the main window's RunEntry, and its outcome becomes the exit
 * code instead of entering the message loop. The store-failure handler installed here captures the
 * frame by reference, so it is only valid while RunDesktop's frame lives.
 */
#include "ui/startup.h"

#include <QApplication>
#include <QDir>
#include <QStringDecoder>

#include <cstdio>

#include "config/reg_store.h"
#include "config/settings.h"
#include "errors/errors.h"
#include "runio/protocol.h"
#include "ui/about_dlg.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/options_dlg.h"
#include "ui/qt_text.h"

namespace koldar {

// Walks the arguments once, left to right, and skips unknown ones silently. A repeated "-f" or
// "-p" replaces the earlier path or parameters only when it supplies a new one.
DesktopCommandLine ParseDesktopArguments(const std::vector<std::string>& arrArgs) {
    DesktopCommandLine cl;
    for (size_t i = 0; i < arrArgs.size(); ++i) {
        const std::string& strArg = arrArgs[i];
        // Switches are compared whole, so "-mt" is not read as two switches; it starts with
        // neither "-f" nor "-p" and is ignored.
        if (strArg == "-m") cl.bMinimise = true;
        else if (strArg == "-t") cl.bTray = true;
        else if (strArg == "-v") cl.bNoMessages = true;
        else if (strArg.rfind("-f", 0) == 0) {
            cl.bRunFile = true;
            // Example: "-fC:\a.prf" gives the path "C:\a.prf", and "-f" "a.prf" takes the next
            // argument. "-f -m" leaves the path empty because the next argument is a switch, and
            // the run then reports a missing file.
            if (strArg.size() > 2) cl.strPath = strArg.substr(2);
            else if (i + 1 < arrArgs.size() && arrArgs[i + 1] != "-m" && arrArgs[i + 1] != "-t" &&
                     arrArgs[i + 1] != "-v" && arrArgs[i + 1].rfind("-p", 0) != 0)
                cl.strPath = arrArgs[++i];
        } else if (strArg.rfind("-p", 0) == 0) {
            // The bracketed text may span several arguments; they belong to
            // "-p" up to the one that closes it.
            std::string strText = strArg.substr(2);
            while (strText.find(']') == std::string::npos && i + 1 < arrArgs.size()) strText += " " + arrArgs[++i];
            // Example: "-p[a" "b]" is joined into "[a b]" and yields "a b". Text without '['
            // leaves strParameters unchanged, and a missing ']' takes everything after '['.
            const size_t nOpen = strText.find('[');
            if (nOpen != std::string::npos) {
                const size_t nClose = strText.find(']', nOpen + 1);
                cl.strParameters = strText.substr(nOpen + 1,
                                                  nClose == std::string::npos ? std::string::npos : nClose - nOpen - 1);
            }
        }
    }
    return cl;
}

// The path is handed out in the local 8-bit encoding, the bytes the file system expects.
std::string EnglishResourcePath() { return ProgramDataFile(kEnglishResourceFile).toLocal8Bit().toStdString(); }

int RunDesktop(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::string> arrArgs;
    // argv[0], the program name, is left out.
    for (int i = 1; i < argc; ++i) arrArgs.emplace_back(argv[i]);
    const DesktopCommandLine cl = ParseDesktopArguments(arrArgs);

    // Settings, then the protocol file of DelFile, then the switches of the
    // command line (in memory only).
    LoadSettings();
    // The protocol file is deleted before the command-line switches are applied, so "-v" has no
    // effect on this step.
    if (AppSettings.DelFile) RunFiles().DeleteProtocolFile();
    if (cl.bMinimise) AppSettings.Minimize = 1;
    if (cl.bTray) AppSettings.SysTray = 1;
    if (cl.bNoMessages) AppSettings.ShowErr = 0;

    const std::string strResources = EnglishResourcePath();
    SelectLanguage(nullptr, AppSettings, strResources, false);
    QApplication::setApplicationDisplayName(QString());

    CMainFrame frame(strResources);
    // A settings write that cannot reach its file is told once, in a box.
    SetStoreFailureHandler([&frame](const std::string& strText) {
        // With ShowErr off, for example after "-v", the failure text goes to standard error
        // instead of a box.
        if (AppSettings.ShowErr) ShowWarning(&frame, frame.windowTitle(), TrQ(strText));
        else std::fprintf(stderr, "%s\n", strText.c_str());
    });
    if (AppSettings.Minimize) frame.showMinimized();
    else {
        frame.show();
        // Painting at once draws the window before RunEntry, which returns only with the run's
        // outcome, occupies the thread.
        frame.repaint();
    }

    if (cl.bRunFile) {
        // An empty path is only reported here; RunEntry is still called with it and ends the run
        // itself.
        if (cl.strPath.empty() && AppSettings.ShowErr)
            ShowWarning(&frame, frame.windowTitle(), TrQ(GetErrorText(kErrNoProfileFile)));
        // The parameter values in the terminal's character set: a value that
        // is no text there stops the run before it connects.
        QStringDecoder decoder(QStringDecoder::System);
        const QString strParameters = decoder(QByteArray::fromStdString(cl.strParameters));
        // A value that is not text in the terminal's encoding ends with code 2, the code for a run
        // stopped before its jobs.
        if (decoder.hasError()) {
            if (AppSettings.ShowErr)
                ShowWarning(&frame, frame.windowTitle(),
                            TrQ(std::string("Значения параметров (-p) не являются текстом в кодировке терминала")));
            frame.close();
            return 2;
        }
        frame.RunEntry(cl.strPath, "Koldar", 0, false, FromQ(strParameters));
        const RunOutcome& out = frame.LastOutcome();
        frame.close();
        // Example: a run with nResult 0, or an aborted one, exits with 2. Otherwise three counted
        // errors give 1, and no errors and no preparation failures give 0.
        if (out.nResult == 0 || out.bAborted) return 2;
        return out.nErrors > 0 || out.nPrepareFailures > 0 ? 1 : 0;
    }
    // AutoExc ends the program without the message loop when no "-f" run was asked for; the frame
    // is destroyed on return.
    if (AppSettings.AutoExc) return 0;
    if (AppSettings.SplashW) {
        // The about box is modal, so the message loop starts only after it is closed.
        CAboutDlg about(&frame);
        about.exec();
    }
    return app.exec();
}

}  // namespace koldar

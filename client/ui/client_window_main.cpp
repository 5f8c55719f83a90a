/*
 * Runs the client program from start to end. It builds the Qt application, makes the data folder
 * and loads the settings. It then runs the main window until its finished signal quits the event
 * loop, and saves the settings once more after the window is gone. A termination request and a
 * session manager's commit request both go to the window's OnEndSession: the first with close set,
 * so the window closes, and the second without, so it stays open.
 */
#include "client_window_main.h"

#include <QApplication>
#include <QSessionManager>
#include <cstdio>

#include "client_dlg.h"
#include "client_settings.h"
#include "program_location.h"
#include "program_look.h"
#include "termination_watcher.h"

namespace {

// The application object: start-up order, settings around the window's run.
class CClientApp {
public:
    int StartUp(int argc, char** argv, bool join) {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);  // the main window alone ends the run
        SetUpApplication(app, ProgramKind::Client);
        const ProgramInfo program = ProgramInfo::Current();
        // The ini file, the metafile and the pictures: beside a portable
        // copy, in the user's data folder for an installed one.
        const std::string dataDirectory = DataDirectoryFor(program, "ZUVuviro");
        // A failure returns 1 before any settings are loaded or any window exists.
        if (std::string error; !MakeDataDirectory(dataDirectory, error)) {
            std::fprintf(stderr, "ZUVuviro: cannot make the data folder: %s\n", error.c_str());
            return 1;
        }
        const ClientStorePaths paths = ClientStorePathsFor(program.path, dataDirectory);

        ClientSettings settings;
        LoadSettings(settings, paths, DefaultUserName());
        {
            // The inner block destroys the window and the termination watcher before the final
            // save below.
            CClientDlg window(settings, program.version, dataDirectory);
            window.m_saveSettings = [&settings, &paths] { SaveSettings(settings, paths); };
            // Queued, so the quit runs only once the handler that emitted finished has returned to
            // the event loop.
            QObject::connect(&window, &CClientDlg::finished, &app, &QApplication::quit,
                             Qt::QueuedConnection);
            CTerminationWatcher termination;
            QObject::connect(&termination, &CTerminationWatcher::terminationRequested, &window,
                             [&window] { window.OnEndSession(true); });
            QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                             [&window](QSessionManager&) { window.OnEndSession(false); });
            window.Start();
            // Start already joins when ConnectOnStart is 1, so the posted join is left out then to
            // avoid a second join. The posted command runs once exec() starts handling events.
            if (join && settings.connectOnStart != 1) window.PostCommand(CClientDlg::ID_JOIN);
            app.exec();
        }
        SaveSettings(settings, paths);
        return 0;
    }
};

}  // namespace

int RunClientWindow(int argc, char** argv, bool join) {
    CClientApp application;
    return application.StartUp(argc, argv, join);
}

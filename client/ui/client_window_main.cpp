#include "client_window_main.h"

#include <QApplication>
#include <QSessionManager>

#include "client_dlg.h"
#include "client_settings.h"
#include "shared/program_location.h"
#include "shared/qt/program_look.h"
#include "shared/qt/termination_watcher.h"

namespace {

// The application object: start-up order, settings around the window's run.
class CClientApp {
public:
    int StartUp(int argc, char** argv) {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);  // the main window alone ends the run
        SetUpApplication(app, ProgramKind::Client);
        const ProgramInfo program = ProgramInfo::Current();
        const ClientStorePaths paths = ClientStorePathsFor(program.path, program.directory);

        ClientSettings settings;
        LoadSettings(settings, paths, DefaultUserName());
        {
            CClientDlg window(settings, program.version, program.directory);
            window.m_saveSettings = [&settings, &paths] { SaveSettings(settings, paths); };
            QObject::connect(&window, &CClientDlg::finished, &app, &QApplication::quit,
                             Qt::QueuedConnection);
            CTerminationWatcher termination;
            QObject::connect(&termination, &CTerminationWatcher::terminationRequested, &window,
                             [&window] { window.OnEndSession(true); });
            QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                             [&window](QSessionManager&) { window.OnEndSession(false); });
            window.Start();
            app.exec();
        }
        SaveSettings(settings, paths);
        return 0;
    }
};

}  // namespace

int RunClientWindow(int argc, char** argv) {
    CClientApp application;
    return application.StartUp(argc, argv);
}

#include "server_window_main.h"

#include <QApplication>
#include <QSessionManager>

#include "program_location.h"
#include "program_look.h"
#include "server_dlg.h"
#include "server_settings.h"
#include "termination_watcher.h"

int RunServerWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kServerAppName));
    SetUpApplication(app, ProgramKind::Server);
    const ProgramInfo program = ProgramInfo::Current();

    ServerSettings settings;
    LoadSettings(settings, program.directory);
    int result = 0;
    {
        CServerDlg window(program, settings);
        // The end of the session saves as a close does; so does a request to
        // terminate, by closing the window the normal way.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                         [&window](QSessionManager&) { window.EndSession(); });
        CTerminationWatcher watcher;
        QObject::connect(&watcher, &CTerminationWatcher::terminationRequested, &window,
                         [&window] { window.close(); });
        window.ShowAtStartUp();
        result = QApplication::exec();
        SaveSettings(window.CollectSettings(), program.directory);
    }
    return result;
}

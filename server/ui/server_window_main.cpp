#include "server_window_main.h"

#include <QApplication>
#include <QSessionManager>
#include <cstdio>

#include "program_location.h"
#include "program_look.h"
#include "server_dlg.h"
#include "server_settings.h"
#include "termination_watcher.h"

int RunServerWindow(int argc, char** argv, const std::string& dataDirectory, bool listen,
                    std::optional<int> httpPort) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kServerAppName));
    SetUpApplication(app, ProgramKind::Server);
    // The window finds every file it reads or writes in the program's
    // "directory": for an installed copy, or with --data-dir, that is the
    // data folder rather than the program's own.
    ProgramInfo program = ProgramInfo::Current();
    program.directory = DataDirectoryFor(program, kServerAppName, dataDirectory);
    if (std::string error; !MakeDataDirectory(program.directory, error)) {
        std::fprintf(stderr, "DODarova: cannot make the data folder: %s\n", error.c_str());
        return 1;
    }

    const ServerStorePaths store = ServerStorePathsFor(program.path, program.directory);
    ServerSettings settings;
    LoadSettings(settings, store);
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
        if (listen)
            QMetaObject::invokeMethod(
                &window, [&window] { window.OnConnect(); }, Qt::QueuedConnection);
        window.StartWebBoard(httpPort);
        result = QApplication::exec();
        SaveSettings(window.CollectSettings(), store);
    }
    return result;
}

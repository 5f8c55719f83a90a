// The client's main window: the place list ("placeList", id 1005) and the
// status line ("statusLine", id 1007) in a small window that resizes only
// horizontally. Every command is in the pop-up menu that a right click
// anywhere on it opens; Ctrl+C / Ctrl+Insert fetch the server's clipboard
// item, Ctrl+V / Shift+Insert send the local clipboard.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_core.h"
#include "client_settings.h"
#include "dialog_runners.h"
#include "everyone_dlg.h"
#include "qt_clipboard.h"
#include "qt_timer_source.h"

class CClientTray;
class CPlaceWatch;
class CPresenceController;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QtMessageTarget;

class CClientDlg : public QWidget, public IClientView {
    Q_OBJECT
public:
    // Command identifiers of the pop-up menu.
    enum Command : int {
        ID_ABOUT = 0x10,
        ID_CONNECT_PROP = 32771,
        ID_LEAVE = 32772,
        ID_JOIN = 32773,
        ID_EVERYONE = 32774,
        ID_EDIT_PLACES = 32775,
        ID_VERSION = 32776,
        ID_CLIP_PUT = 32777,
        ID_CLIP_GET = 32778,
        ID_PRESENCE = 32779,
        ID_TRAY_RESIDENT = 32780,
        ID_MINIMIZE = 0xF020,
        ID_HELP = 57670,
    };
    static constexpr int kCycleTimerMs = 1000;

    // `programDirectory` holds the metafile scratch file.
    CClientDlg(ClientSettings& settings, std::uint32_t programVersion,
               const std::string& programDirectory, QWidget* parent = nullptr);
    ~CClientDlg() override;

    // Shows the window where it was last (or minimised) and joins when
    // "ConnectOnStart" asks for it.
    void Start();

    void OnCommand(int id);
    void PostCommand(int id);  // runs the command once the current event is done

    // The state saved with the settings: position, show state, everyone window.
    void CollectState();
    // The session is ending: save now, run the exit behaviour, and close
    // (SIGTERM) or stay (a session manager's commit request).
    void OnEndSession(bool close);

    CClientCore& Core() { return *m_core; }
    QComboBox* PlaceCombo() const { return m_placeCombo; }
    QLabel* StatusLine() const { return m_statusLine; }
    bool IsCycling() const;
    // Where the place-cycling timer and the exit wait take their time from
    // (real time unless a test gives its own); set before anything starts.
    void UseTimerSource(ITimerSource& timers);
    // The pop-up menu as it would open now (the caller owns it).
    QMenu* CreatePopupMenu();
    QString BaseTitle() const { return m_baseTitle; }
    // The everyone's whereabouts window object (its window may not exist).
    CEveryoneDlg& Everyone() { return *m_everyone; }
    // Away on lock and idle.
    CPresenceController& Presence() { return *m_presence; }
    CClientTray& Tray() { return *m_tray; }
    CPlaceWatch& Watch() { return *m_watch; }

    // The dialogs, replaceable by tests.
    ConnectPropsRunner m_runConnectProps = RunConnectPropDialog;
    TempPlaceRunner m_runTempPlace = RunTempPlaceDialog;
    CombiPlaceRunner m_runCombiPlace = RunCombiPlaceDialog;
    PlaceListRunner m_runPlaceList = RunPlaceListDialog;
    // Writes the settings (the application's store); may be empty.
    std::function<void()> m_saveSettings;

    // IClientView
    void SetStatusText(const std::string& utf8) override;
    void ShowEveryone(const std::vector<std::string>& names,
                      const std::vector<std::string>& places) override;
    bool EveryoneWindowExists() const override;
    void SetEveryoneRootName(const std::string& sjisRootName) override;
    IClipboard* Clipboard() override { return &m_clipboard; }

signals:
    // The window has closed for good; the application ends.
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOutControls();
    void FillPlaces(int select);
    void SelectPlace(int index);
    void UpdateTitle();
    void Join();
    void OnPlaceActivated(int index);
    void ShowPopupMenu(const QPoint& globalPos);
    void ToggleCycling();
    void OnCycleTick();
    void OpenConnectProps();
    void OpenPlaceList();
    void OpenAbout();
    void OpenHelp();
    void CreateEveryoneWindow();
    // The exit-time request and its bounded wait, once per close.
    void RunExitBehaviour();

    ClientSettings& m_settings;
    std::uint32_t m_programVersion;
    QComboBox* m_placeCombo = nullptr;
    QLabel* m_statusLine = nullptr;
    QtTimerSource m_realTime;
    ITimerSource* m_timers = &m_realTime;
    std::unique_ptr<IRepeatingTimer> m_cycleTimer;
    QtMessageTarget* m_target = nullptr;
    CQtClipboard m_clipboard;
    std::unique_ptr<CClientCore> m_core;
    std::unique_ptr<CEveryoneDlg> m_everyone;
    CPresenceController* m_presence = nullptr;
    CClientTray* m_tray = nullptr;
    CPlaceWatch* m_watch = nullptr;
    QString m_baseTitle = QStringLiteral("ZUVuviro");
    bool m_closing = false;
    bool m_exitDone = false;
    bool m_skipRightRelease = false;  // the release that ends a cycling double click
    // With Ctrl and Shift held, a right release may be the first half of the
    // cycling double click: the menu waits the double-click time for the
    // second, since an open menu would take that click itself.
    QTimer* m_menuDelay = nullptr;
    QPoint m_menuPos;
    int m_comboTop = 0;
    int m_statusTop = 0;
};

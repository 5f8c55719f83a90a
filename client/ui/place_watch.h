// Word when a watched participant's place changes: the everyone window's list
// offers "所在が変わったら知らせる" on each participant; while anyone is
// watched the board is fetched at the refresh cycle (at least a minute apart)
// even with that window closed, and each change is shown as a desktop
// notification, or as the tray's message where that is all there is.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "watch_list.h"

class CClientDlg;
class CClientTray;
class CEveryoneDlg;
class QMenu;
class QTimer;
struct ClientSettings;

class CPlaceWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinuteMs = 60000;

    CPlaceWatch(CClientDlg& window, ClientSettings& settings, CClientTray& tray,
                QDBusConnection sessionBus);

    // Test seam: the length of one minute of the refresh cycle.
    void SetMinuteMs(int ms);
    // Every snapshot the window receives. True when it was fetched for the
    // watch alone while the everyone window is closed: it stays closed.
    bool OnSnapshot(const std::vector<std::string>& names, const std::vector<std::string>& places);
    // Puts the pop-up menu on the everyone window's list.
    void AttachTo(CEveryoneDlg& everyone);
    // The list's pop-up menu for participant `name` (the caller owns it).
    QMenu* CreateListMenu(const std::string& name);
    bool Watching(const std::string& name) const { return m_list.Contains(name); }
    void Toggle(const std::string& name);
    // How many notifications went to the tray for want of the service.
    int TrayMessages() const { return m_trayMessages; }

private:
    void Restart();
    void OnTimer();
    void Notify(const PlaceChange& change);

    CClientDlg& m_window;
    ClientSettings& m_settings;
    CClientTray& m_tray;
    QDBusConnection m_bus;
    CWatchList m_list;
    QTimer* m_timer = nullptr;
    int m_minuteMs = kMinuteMs;
    bool m_backgroundFetch = false;
    int m_trayMessages = 0;
};

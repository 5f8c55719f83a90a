// The client in the system tray: the current place in the tooltip and a
// menu with the places, joining and leaving, everyone's whereabouts, the
// main window and 終了. While "トレイに常駐" is on, the small window stays
// hidden and closing it only hides it; 終了 closes for good.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class CClientDlg;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
struct ClientSettings;

class CClientTray : public QObject {
    Q_OBJECT
public:
    // How often the tooltip follows the current place.
    static constexpr int kTooltipRefreshMs = 1000;

    CClientTray(CClientDlg& window, ClientSettings& settings);
    ~CClientTray() override;

    // Whether the desktop has a tray; tests answer for the desktop.
    using TrayCheck = std::function<bool()>;
    void SetTrayCheck(TrayCheck check);
    // False where the desktop has no tray (the option is then greyed).
    bool Available() const;
    // The menu entry of "トレイに常駐": checked when on, greyed with the
    // reason where there is no tray.
    void DescribeOption(QAction* option) const;

    // Applies "トレイに常駐" from the settings: shows or removes the icon.
    void ApplySettings();
    bool Resident() const;
    // A close of the window by the user while resident: hide it instead.
    bool TakeClose();

    // The menu as it would open now (the caller owns it).
    QMenu* CreateMenu();
    QString ToolTip() const;
    // A message from the tray icon; false without one.
    bool ShowMessage(const QString& title, const QString& text);
    // The main window back in front.
    void ShowWindow();

private:
    void UpdateToolTip();
    void ChoosePlace(int index);

    CClientDlg& m_window;
    ClientSettings& m_settings;
    TrayCheck m_trayCheck;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QTimer* m_tooltipTimer = nullptr;
};

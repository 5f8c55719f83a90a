/*
 * Watches the places of chosen participants. A timer, running only while the watch list holds
 * names, has the core fetch the everyone snapshot once per refresh cycle. Each snapshot the window
 * receives is compared with the list, and each change goes to the desktop notification service
 * over the session bus, or to the tray message when that call fails. m_backgroundFetch marks a
 * fetch the timer started, so OnSnapshot can tell the caller to keep the everyone window closed.
 * Toggling a name from the list's menu saves the list to settings.watchedNames and restarts the
 * timer.
 */
#include "place_watch.h"

#include <QAction>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "client_dlg.h"
#include "client_tray.h"
#include "everyone_dlg.h"
#include "qt_list_view.h"
#include "sjis_widgets.h"

namespace {

QString PlaceOrAbsent(const std::string& sjis) {
    // An empty place is shown with the fixed absence text rather than as nothing.
    return sjis.empty() ? QStringLiteral("（不在）") : QStringFromSjis(sjis);
}

}  // namespace

CPlaceWatch::CPlaceWatch(CClientDlg& window, ClientSettings& settings, CClientTray& tray,
                         QDBusConnection sessionBus)
    : QObject(&window),
      m_window(window),
      m_settings(settings),
      m_tray(tray),
      m_bus(std::move(sessionBus)) {
    m_list.Load(settings.watchedNames);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CPlaceWatch::OnTimer);
    // The timer starts here only when the names loaded from the settings are not empty.
    Restart();
}

void CPlaceWatch::SetMinuteMs(int ms) {
    m_minuteMs = ms;
    Restart();
}

void CPlaceWatch::Restart() {
    if (m_list.Empty()) {
        m_timer->stop();
        return;
    }
    // Never more often than once a minute, whatever the cycle says.
    m_timer->start(std::max(1, m_settings.refreshCycle) * m_minuteMs);
}

void CPlaceWatch::OnTimer() {
    // An open everyone window keeps the board fresh by its own cycle; and
    // while other requests wait, a reply could not be told from theirs.
    CClientCore& core = m_window.Core();
    if (m_window.EveryoneWindowExists() || core.Connector().IsBusy() ||
        !core.m_requestQueue.empty()) {
        return;
    }
    // The flag is cleared by the next snapshot, whichever request produced it.
    m_backgroundFetch = true;
    core.FetchEveryone();
}

bool CPlaceWatch::OnSnapshot(const std::vector<std::string>& names,
                             const std::vector<std::string>& places) {
    for (const PlaceChange& change : m_list.Compare(names, places)) Notify(change);
    const bool background = m_backgroundFetch;
    m_backgroundFetch = false;
    // True only when the timer asked for this snapshot and the everyone window is still closed.
    return background && !m_window.EveryoneWindowExists();
}

void CPlaceWatch::Toggle(const std::string& name) {
    if (m_list.Contains(name)) {
        m_list.Remove(name);
    } else if (!m_list.Add(name)) {
        return;  // the list is full
    }
    // The settings are rewritten from the list after each change, so the saved names follow its
    // order and limit.
    m_settings.watchedNames = m_list.Names();
    Restart();
}

QMenu* CPlaceWatch::CreateListMenu(const std::string& name) {
    auto* menu = new QMenu;
    QAction* action = menu->addAction(QStringLiteral("所在が変わったら知らせる(&W)"));
    action->setCheckable(true);
    action->setChecked(m_list.Contains(name));
    connect(action, &QAction::triggered, this, [this, name] { Toggle(name); });
    return menu;
}

void CPlaceWatch::AttachTo(CEveryoneDlg& everyone) {
    CQtListView* list = everyone.ListView();
    if (list == nullptr) return;
    QTreeView* view = list->Widget();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, &everyone, list, view](const QPoint& pos) {
                const QModelIndex index = view->indexAt(pos);
                if (!index.isValid()) return;
                // Rows are mapped to participant indexes through the list, and the index is
                // checked against m_names before it is used.
                const int participant = list->RowParticipant(index.row());
                if (participant < 0 || participant >= static_cast<int>(everyone.m_names.size()))
                    return;
                QMenu* menu = CreateListMenu(everyone.m_names[participant]);
                // The menu is created without a parent and deletes itself when closed.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(view->viewport()->mapToGlobal(pos));
            });
}

void CPlaceWatch::Notify(const PlaceChange& change) {
    const QString summary =
        QStringLiteral("%1 さんの所在が変わりました").arg(QStringFromSjis(change.name));
    const QString body =
        PlaceOrAbsent(change.from) + QStringLiteral(" → ") + PlaceOrAbsent(change.to);
    // The standard Notify method, given the application name, replaces-id 0 (a new notification),
    // no icon, the summary, the body, no actions, no hints and timeout -1.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body may be read as markup by the notification service: escaped,
    // the board's texts stay plain text.
    call << QStringLiteral("ZUVuviro") << 0u << QString() << summary << body.toHtmlEscaped()
         << QStringList() << QVariantMap() << -1;
    // The call is asynchronous, so a slow or missing service never blocks the window.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (!done->isError()) return;
                // The tray gets the unescaped body, and it is counted only when ShowMessage
                // reports success.
                if (m_tray.ShowMessage(summary, body)) ++m_trayMessages;
            });
}

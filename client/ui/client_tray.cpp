#include "client_tray.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <utility>

#include "client_dlg.h"
#include "client_texts.h"
#include "program_look.h"
#include "sjis_widgets.h"

CClientTray::CClientTray(CClientDlg& window, ClientSettings& settings)
    : QObject(&window), m_window(window), m_settings(settings) {
    m_tooltipTimer = new QTimer(this);
    m_tooltipTimer->setInterval(kTooltipRefreshMs);
    connect(m_tooltipTimer, &QTimer::timeout, this, &CClientTray::UpdateToolTip);
    ApplySettings();
}

CClientTray::~CClientTray() { delete m_menu; }  // a menu has no parent window

void CClientTray::SetTrayCheck(TrayCheck check) { m_trayCheck = std::move(check); }

bool CClientTray::Available() const {
    return m_trayCheck ? m_trayCheck() : QSystemTrayIcon::isSystemTrayAvailable();
}

void CClientTray::DescribeOption(QAction* option) const {
    option->setCheckable(true);
    option->setChecked(m_settings.trayResident != 0);
    option->setEnabled(Available());
    if (!Available()) {
        option->setText(option->text() +
                        QStringLiteral("（このデスクトップにはトレイがありません）"));
    }
}

bool CClientTray::Resident() const { return m_settings.trayResident != 0 && Available(); }

void CClientTray::ApplySettings() {
    if (!Resident()) {
        if (m_icon != nullptr) ShowWindow();  // leaving the tray
        delete m_icon;
        m_icon = nullptr;
        delete m_menu;
        m_menu = nullptr;
        m_tooltipTimer->stop();
        return;
    }
    if (m_icon == nullptr) {
        m_icon = new QSystemTrayIcon(ProgramIcon(ProgramKind::Client), this);
        // The menu is built afresh each time it opens, so that it shows the
        // places and the joined state of that moment.
        m_menu = new QMenu;
        connect(m_menu, &QMenu::aboutToShow, this, [this] {
            m_menu->clear();
            QMenu* fresh = CreateMenu();
            for (QAction* action : fresh->actions()) {
                action->setParent(m_menu);
                m_menu->addAction(action);
            }
            delete fresh;
        });
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) ShowWindow();
                });
    }
    UpdateToolTip();
    m_tooltipTimer->start();
    m_icon->show();
    m_window.hide();
}

bool CClientTray::TakeClose() {
    if (!Resident()) return false;
    m_window.hide();
    return true;
}

QString CClientTray::ToolTip() const {
    CClientCore& core = m_window.Core();
    const QString place = core.m_joined
                              ? QStringFromSjis(core.CurrentPlaceText())
                              : QString::fromUtf8(ClientStatusText(ClientStatus::NotConnected));
    return QStringLiteral("ZUVuviro - ") + place;
}

void CClientTray::UpdateToolTip() {
    // A place comes from the user or the board: shown as its characters,
    // never as markup, whichever way the desktop draws the tooltip.
    const QString shown = RichTextShowing(ToolTip());
    if (m_icon && m_icon->toolTip() != shown) m_icon->setToolTip(shown);
}

bool CClientTray::ShowMessage(const QString& title, const QString& text) {
    if (m_icon == nullptr) return false;
    // Where the desktop has no notification service the message is drawn by
    // a label that would guess markup: the names in it stay characters.
    m_icon->showMessage(RichTextShowing(title), RichTextShowing(text));
    return true;
}

void CClientTray::ShowWindow() {
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}

void CClientTray::ChoosePlace(int index) {
    // The same path as a choice in the window's list.
    QComboBox* combo = m_window.PlaceCombo();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QMenu* CClientTray::CreateMenu() {
    auto* menu = new QMenu;
    CClientCore& core = m_window.Core();
    const bool joined = core.m_joined != 0;
    QComboBox* combo = m_window.PlaceCombo();
    // Every item of the list but the temporary one, which has its own entry.
    for (int i = 0; i < combo->count() - 1; ++i) {
        // "&" in a place is a character, not a mnemonic.
        QAction* action = menu->addAction(QString(combo->itemText(i)).replace('&', "&&"));
        action->setCheckable(true);
        action->setChecked(joined && i == core.CurrentSelection());
        action->setEnabled(joined);
        connect(action, &QAction::triggered, this, [this, i] { ChoosePlace(i); });
    }
    QAction* temporary = menu->addAction(QString::fromUtf8(kTextTemporaryItem) + "...");
    temporary->setCheckable(true);
    temporary->setChecked(joined && core.IsTemporaryIndex(core.CurrentSelection()));
    temporary->setEnabled(joined);
    const int temporaryIndex = combo->count() - 1;
    connect(temporary, &QAction::triggered, this, [this, temporaryIndex] {
        ShowWindow();  // the dialog opens over the window
        ChoosePlace(temporaryIndex);
    });
    menu->addSeparator();
    const struct {
        const char* text;
        int command;
        bool enabled;
    } commands[] = {
        {"参加する(&C)", CClientDlg::ID_JOIN, !joined},
        {"退出する(&O)", CClientDlg::ID_LEAVE, joined},
        {"みんなの所在を知る(&G)", CClientDlg::ID_EVERYONE, true},
    };
    for (const auto& command : commands) {
        QAction* action = menu->addAction(QString::fromUtf8(command.text));
        action->setData(command.command);
        action->setEnabled(command.enabled);
        const int id = command.command;
        connect(action, &QAction::triggered, this, [this, id] { m_window.OnCommand(id); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("ZUVuviroを表示(&S)")), &QAction::triggered, this,
            &CClientTray::ShowWindow);
    connect(menu->addAction(QStringLiteral("終了(&X)")), &QAction::triggered, this,
            [this] { m_window.close(); });
    return menu;
}

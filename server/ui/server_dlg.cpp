// The server main window's life: building and initialising it, the
// listener's messages, resizing and closing.
#include "server_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialog_builder.h"
#include "filter_bar.h"
#include "help_page.h"
#include "org_tree_list.h"
#include "program_look.h"
#include "qt_list_view.h"
#include "qt_message_target.h"
#include "qt_tree_view.h"
#include "reachable_address.h"
#include "server_dlg_status.h"
#include "server_texts.h"
#include "sjis_widgets.h"

namespace {

// The window's template: the client area and where each control starts.
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 400;

// Pixels of the client area, in the Tab key's order.
using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {1015, K::Label, "portLabel", server_text::kPortLabel, 10, 12, 66, 20},
    {1001, K::Edit, "portEdit", nullptr, 80, 10, 70, 24},
    {1016, K::Label, "addressLabel", server_text::kAddressLabel, 162, 12, 60, 20},
    {1019, K::ReadOnlyEdit, "addressEdit", nullptr, 226, 10, 150, 24},
    {1021, K::Label, "hostLabel", server_text::kHostLabel, 10, 42, 66, 20},
    {1020, K::ReadOnlyEdit, "hostEdit", nullptr, 80, 40, 296, 24},
    {1000, K::Button, "connectButton", server_text::kConnect, 500, 8, 90, 27},
    {1006, K::Button, "disconnectButton", server_text::kDisconnect, 500, 39, 90, 27},
    {1018, K::Tree, "organisationTree", nullptr, 10, 74, 180, 290},
    {1003, K::ReportList, "participantList", nullptr, 196, 74, 394, 290},
    {1005, K::StatusLine, "statusLine", server_text::kNotConnected, 10, 372, 580, 20},
};

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

CServerDlg::CServerDlg(const ProgramInfo& program, const ServerSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_program(program),
      m_settings(settings),
      m_core(program.directory, program.version) {
    setObjectName(QStringLiteral("serverDlg"));
    m_core.m_rootName = settings.rootName;
    m_core.m_viewSettings.viewFlags = settings.viewFlags;
    m_core.m_viewSettings.currentPath = settings.currentPath;
    m_core.m_viewSettings.treeWidth = settings.treeWidth;
    m_target = std::make_unique<QtMessageTarget>(
        [this](const WindowMessage& message) { return OnWindowMessage(message); }, this);
    m_listenerTarget = std::make_unique<CStatusLineTarget>(
        *m_target, [this](const std::string& text) { ShowStatus(QString::fromStdString(text)); },
        [this](REQUEST_EXCHANGE& exchange) { return m_core.ServeOffTheWindow(exchange); }, this);

    BuildControls();
    BuildMenus();

    m_icon = ProgramIcon(ProgramKind::Server);
    setWindowIcon(m_icon);

    m_personImages = LoadPersonImage(m_program.directory);
    m_levelImages = LoadLevelImages(m_program.directory);
    m_treeView = std::make_unique<CQtTreeView>(m_tree);
    m_treeView->SetImages(&m_levelImages);
    m_listView = std::make_unique<CQtListView>(m_list);
    m_listView->SetImages(m_personImages);
    m_list->setColumnWidth(0, m_list->width() / 2);
    // The table's changes reach the list through the filter.
    m_filterBar = new CFilterBar(*m_listView, m_core.Table(), m_core.m_viewLock, this);
    m_core.SetViews(m_treeView.get(), &m_filterBar->Rows(), LevelCount());
    m_placeTimer.setSingleShot(true);
    m_placeTimer.setInterval(CStatusLineTarget::kRefreshMs);
    connect(&m_placeTimer, &QTimer::timeout, this, [this] { m_core.ShowPendingPlaces(); });
    // Called under the core's locks, from a connection's thread too: the
    // timer is started on the window's thread.
    m_core.SetPlaceBatching([this] {
        QMetaObject::invokeMethod(
            this, [this] { m_placeTimer.start(); }, Qt::QueuedConnection);
    });

    OrgPaneState state{.settings = m_core.m_viewSettings,
                       .viewLock = m_core.m_viewLock,
                       .refillList = [this] { m_core.RefillList(); },
                       // A row selected in one organisation is not brought back in another.
                       .organisationChosen = [this] { m_selectedName.reset(); }};
    m_pane =
        std::make_unique<COrgTreeList>(m_area, *m_treeView, *m_listView, std::move(state), this);
    m_filterBar->PlaceAtTop(this);
    m_filterBar->FollowHeaderSort(m_core.m_viewSettings);

    StartServing();

    m_baseCaption = Text(server_text::kBaseCaption);
    UpdateTitle();

    m_layout.SetOwner(m_area);
    m_pane->PlaceAtStartUp();
    SetUpLayout();
    SelectSavedOrganisation();

    FollowListSelection();
    m_area->installEventFilter(this);
}

// The edit commands follow the selected row, which a refill keeps.
void CServerDlg::FollowListSelection() {
    auto* selection = m_list->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &CServerDlg::OnListSelectionChanged);
    connect(m_listView->Model(), &QAbstractItemModel::modelReset, this,
            &CServerDlg::OnListRefilled);
    UpdateEditCommands();
}

// What the settings ask for at start: listening, the saved participants,
// the allow list.
void CServerDlg::StartServing() {
    // Listening starts once the window is up and the participants are loaded,
    // exactly as if the button had been pressed.
    if (m_settings.connectOnStart == 1)
        QMetaObject::invokeMethod(
            this, [this] { OnConnect(); }, Qt::QueuedConnection);
    if (m_settings.savePersons == 1) {
        m_core.LoadPersonsFile();
        StartPersonsSaving();
    }
    if (auto allowed = AllowList::Parse(m_settings.web.allowFrom, &m_allowProblem)) {
        m_allowGate.SetList(std::move(*allowed));
        m_allowProblem.clear();
    }
    m_listener.SetAllowGate(&m_allowGate);
}

CServerDlg::~CServerDlg() {
    // A dialog still open goes before the members its callback would use.
    delete m_openDialog.data();
    m_core.StopPersonsSaving();  // its failure report would reach this window
    m_web.reset();               // its threads read the table
    // Workers waiting on this window are released before the listener waits
    // for them.
    m_listener.ClearWindow();
    m_target->Close();
    m_listener.CloseListenSocket(false);
    m_core.SetPlaceBatching({});
    m_core.SetViews(nullptr, nullptr, 1);
}

void CServerDlg::BuildControls() {
    m_area = NewClientArea(*this, QSize(kClientWidth, kClientHeight));
    ::BuildControls(*m_area, kControls, ControlUnits::Pixel);
    m_portEdit = BuiltControl<QLineEdit>(*m_area, "portEdit");
    m_portEdit->setText(QString::number(m_settings.port));
    m_addressEdit = BuiltControl<QLineEdit>(*m_area, "addressEdit");
    m_hostEdit = BuiltControl<QLineEdit>(*m_area, "hostEdit");
    m_connectButton = BuiltControl<QPushButton>(*m_area, "connectButton");
    m_disconnectButton = BuiltControl<QPushButton>(*m_area, "disconnectButton");
    m_disconnectButton->setEnabled(false);
    connect(m_connectButton, &QPushButton::clicked, this, &CServerDlg::OnConnect);
    connect(m_disconnectButton, &QPushButton::clicked, this, &CServerDlg::OnDisconnect);
    m_tree = BuiltControl<QTreeWidget>(*m_area, "organisationTree");
    m_list = BuiltControl<QTreeView>(*m_area, "participantList");
    m_status = BuiltControl<QLabel>(*m_area, "statusLine");
    resize(kClientWidth, kClientHeight + 24);
}

void CServerDlg::BuildMenus() {
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    static_cast<QVBoxLayout*>(QWidget::layout())->setMenuBar(bar);

    auto action = [this](QMenu* menu, int id, const char* text, auto handler) {
        QAction* a = menu->addAction(Text(text));
        a->setObjectName(ControlName(id));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* settings = bar->addMenu(Text(server_text::kMenuSettings));
    action(settings, 32771, server_text::kMenuOptions, [this] { OnOptions(); });

    QMenu* view = bar->addMenu(Text(server_text::kMenuView));
    m_treeAction = action(view, 32775, server_text::kMenuTree, [this] {
        m_pane->ToggleTree();
        m_pane->UpdateChecks(m_treeAction, m_affiliationAction, m_childOrgsAction);
    });
    m_affiliationAction = action(view, 32776, server_text::kMenuAffiliation, [this] {
        m_pane->ToggleAffiliation();
        m_pane->UpdateChecks(m_treeAction, m_affiliationAction, m_childOrgsAction);
    });
    m_childOrgsAction = action(view, 32777, server_text::kMenuChildOrgs, [this] {
        m_pane->ToggleChildOrgs();
        m_pane->UpdateChecks(m_treeAction, m_affiliationAction, m_childOrgsAction);
    });
    for (QAction* a : {m_treeAction, m_affiliationAction, m_childOrgsAction}) a->setCheckable(true);
    connect(view, &QMenu::aboutToShow, this,
            [this] { m_pane->UpdateChecks(m_treeAction, m_affiliationAction, m_childOrgsAction); });

    QMenu* edit = bar->addMenu(Text(server_text::kMenuEdit));
    m_changePlaceAction =
        action(edit, 32773, server_text::kMenuChangePlace, [this] { OnChangePlace(); });
    m_deleteAction =
        action(edit, 32774, server_text::kMenuDelete, [this] { OnDeleteParticipant(); });
    connect(edit, &QMenu::aboutToShow, this, &CServerDlg::UpdateEditCommands);

    QMenu* help = bar->addMenu(Text(server_text::kMenuHelp));
    action(help, 57670, server_text::kMenuHelpTopics, [this] { OnHelp(); });
    help->addSeparator();
    action(help, 16, server_text::kMenuAbout, [this] { OnAbout(); });
}

int CServerDlg::LevelCount() const {
    const int count = m_levelImages.Count() / 2;
    return count > 0 ? count : 1;
}

void CServerDlg::SetUpLayout() {
    constexpr unsigned kButton = ANCHOR_TOP | ANCHOR_RIGHT | FIXED_WIDTH | FIXED_HEIGHT;
    constexpr unsigned kList = ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM;
    constexpr unsigned kTree = ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_BOTTOM;
    constexpr unsigned kStatus = ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM | FIXED_HEIGHT;
    m_layout.SetOwner(m_area);
    m_layout.SetReference(LayoutRect::FromQRect(m_area->rect()));
    m_layout.AddControl(1000, kButton);
    m_layout.AddControl(1006, kButton);
    m_layout.AddControl(1003, kList);
    m_layout.AddControl(1018, kTree);
    m_layout.AddControl(1005, kStatus);
}

void CServerDlg::SelectSavedOrganisation() {
    std::lock_guard lock(m_core.m_viewLock);
    const TreeItem root = m_treeView->Root();
    if (root == kNoItem) return;
    TreeItem node = FindNodeByPath(*m_treeView, m_core.m_viewSettings.currentPath);
    if (node == kNoItem) node = root;
    m_treeView->Select(node);
    m_treeView->EnsureVisible(node);
    FillListForNode(node, *m_listView, *m_treeView, m_core.Table(),
                    (m_core.m_viewSettings.viewFlags & VIEW_CHILD_ORGS) != 0,
                    (m_core.m_viewSettings.viewFlags & VIEW_AFFILIATION) != 0);
}

void CServerDlg::ShowAtStartUp() {
    const WindowRect& r = m_settings.windowRect;
    if (r.right - r.left > 0 && r.bottom - r.top > 0)
        setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // A window closed while maximised comes back normal, at the maximised
    // rectangle.
    const int cmd = m_settings.showCmd;
    if (cmd == 2 || cmd == 6 || cmd == 7)
        showMinimized();
    else
        show();
}

ServerSettings CServerDlg::CollectSettings() const {
    ServerSettings s = m_settings;
    s.rootName = m_core.m_rootName;
    s.viewFlags = m_core.m_viewSettings.viewFlags;
    s.currentPath = m_core.m_viewSettings.currentPath;
    s.treeWidth = m_core.m_viewSettings.treeWidth;
    return s;
}

// ---- messages from the listener ----

MessageResult CServerDlg::OnWindowMessage(const WindowMessage& message) {
    return std::visit(MessageVisitor{
                          [this](const WM_SERVER_REQUEST& request) -> MessageResult {
                              if (request.exchange == nullptr) return 0;
                              return m_core.OnServerRequest(*request.exchange);
                          },
                          [this](const WM_SERVER_INFO& info) -> MessageResult {
                              OnServerInfo(info);
                              return 0;
                          },
                          [this](const WM_SERVER_STATUS& status) -> MessageResult {
                              SetStatusText(status.status, status.text);
                              return 0;
                          },
                          [](const auto&) -> MessageResult { return 0; },
                      },
                      message);
}

void CServerDlg::OnServerInfo(const WM_SERVER_INFO& info) {
    switch (info.kind) {
        case ServerInfoKind::Address:
            if (info.text)
                m_addressEdit->setText(
                    QString::fromStdString(ReachableAddress(info.text, MachineIPv4Addresses())));
            break;
        case ServerInfoKind::Started: {
            const bool listening = info.started;
            m_connectButton->setEnabled(!listening);
            m_portEdit->setEnabled(!listening);
            m_disconnectButton->setEnabled(listening);
            // A failure to listen keeps its own text in the status line.
            if (!listening && m_listener.StopWasAsked())
                SetStatusText(ServerStatus::Text, server_text::kNotConnected);
            break;
        }
        case ServerInfoKind::HostName:
            if (info.text) m_hostEdit->setText(QString::fromUtf8(info.text));
            break;
    }
}

void CServerDlg::SetStatusText(ServerStatus status, const char* text) {
    const QString shown = QString::fromUtf8(text ? text : ServerStatusText(status));
    if (shown.isEmpty()) return;
    // What the listener reported before this is older than this text.
    m_listenerTarget->DropPending();
    ShowStatus(shown);
}

void CServerDlg::ShowStatus(const QString& text) { m_status->setText(text); }

void CServerDlg::UpdateTitle() {
    const QString title = QStringFromSjis(m_settings.title);
    setWindowTitle(title.isEmpty() ? m_baseCaption : title + QStringLiteral(" - ") + m_baseCaption);
}

// ---- the list's selection ----

void CServerDlg::OnListSelectionChanged() {
    const int row = m_listView->SelectedRow();
    const int index = row >= 0 ? m_listView->RowParticipant(row) : -1;
    m_selectedName.reset();
    if (index >= 0 && static_cast<std::size_t>(index) < m_core.Table().Size())
        m_selectedName = m_core.Table().NameAt(static_cast<std::size_t>(index));
    UpdateEditCommands();
}

// A refill (somebody joined or left) keeps the operator's selected
// participant selected, if it is still listed.
void CServerDlg::OnListRefilled() {
    if (m_selectedName) {
        const std::string name = *m_selectedName;
        // The entries of that exact name, found in one walk of the table (a
        // lookup by position for each row would cost log n each).
        std::vector<bool> holds(m_core.Table().Size());
        std::size_t position = 0;
        for (const CParticipantTable::Entry& entry : m_core.Table())
            holds[position++] = entry.name == name;
        for (int row = 0; row < m_listView->RowCount(); ++row) {
            const int index = m_listView->RowParticipant(row);
            if (index >= 0 && static_cast<std::size_t>(index) < holds.size() &&
                holds[static_cast<std::size_t>(index)]) {
                m_listView->SelectRow(row);
                break;
            }
        }
    }
    UpdateEditCommands();
}

void CServerDlg::UpdateEditCommands() {
    const bool selected = m_listView && m_listView->SelectedRow() >= 0;
    m_changePlaceAction->setEnabled(selected);
    m_deleteAction->setEnabled(selected);
}

// ---- size, close, end of session ----

bool CServerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && event->type() == QEvent::Resize && !isMinimized() &&
        m_area->width() > 0 && m_area->height() > 0) {
        if (m_layout.GetReference().IsEmpty())
            SetUpLayout();
        else
            m_layout.Apply();
        m_pane->KeepListUsable();
    }
    return QWidget::eventFilter(watched, event);
}

void CServerDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RememberRect();
}

// A window moved without resizing reopens where it was moved to.
void CServerDlg::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    RememberRect();
}

// Minimising leaves the saved rectangle; a maximised window's rectangle is
// kept.
void CServerDlg::RememberRect() {
    if (width() > 0 && height() > 0 && !isMinimized()) {
        const QRect g = geometry();
        m_settings.windowRect = {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
}

void CServerDlg::closeEvent(QCloseEvent* event) {
    // A dialog still open is cancelled: nothing it holds applies once the
    // settings are saved and the window has gone.
    if (m_openDialog) m_openDialog->reject();
    if (!m_closed) {
        m_closed = true;
        m_listener.CloseListenSocket(false);
        m_listener.ClearWindow();
        // Requests still on their way are not carried out any more: the table
        // is about to be saved.
        m_target->Close();
        m_core.StopPersonsSaving();
        SaveOnExit(true);
        // Written again once the window has gone; this write tells whether
        // the store takes them while the operator can still be told.
        if (!SaveSettings(CollectSettings(), StorePaths()))
            m_messageBox.Tell(this, QMessageBox::Warning, m_baseCaption,
                              Text(server_text::kSettingsNotSaved));
    }
    event->accept();
}

void CServerDlg::EndSession() {
    SaveOnExit(false);
    SaveSettings(CollectSettings(), StorePaths());
    m_listener.CloseListenSocket(false);
}

ServerStorePaths CServerDlg::StorePaths() const {
    return ServerStorePathsFor(m_program.path, m_program.directory);
}

// Saving while the server runs; a failure is told once, until a save works
// again.
void CServerDlg::StartPersonsSaving() {
    m_core.StartPersonsSaving([this](const std::string& path) {
        QMetaObject::invokeMethod(
            this, [this, path] { TellPersonsNotSaved(path); }, Qt::QueuedConnection);
    });
}

void CServerDlg::TellPersonsNotSaved(const std::string& path) {
    m_messageBox.Tell(this, QMessageBox::Warning, m_baseCaption,
                      Text(server_text::kPersonsNotSaved) + QStringLiteral("\n") +
                          QFile::decodeName(QByteArray::fromStdString(path)));
}

void CServerDlg::SaveOnExit(bool interactive) {
    ReadPortField(interactive);
    m_settings.showCmd = isMinimized() ? 2 : (isMaximized() ? 3 : 1);
    // The resize of a maximisation can arrive before its move: take the
    // maximised rectangle as it stands now.
    if (isMaximized()) {
        const QRect g = geometry();
        m_settings.windowRect = {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    if (m_settings.savePersons != 1) return;
    if (!m_core.SavePersonsFile() && interactive) TellPersonsNotSaved(m_core.PersonsPath());
}

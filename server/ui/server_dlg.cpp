// The server main window's life: building and initialising it, the
// listener's messages, resizing and closing.
#include "server_dlg.h"

#include <QAction>
#include <QCloseEvent>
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
      program_(program),
      m_settings(settings),
      core_(program.directory, program.version),
      runDialog_([](QDialog& dialog) { return dialog.exec(); }) {
    setObjectName(QStringLiteral("serverDlg"));
    core_.m_rootName = settings.rootName;
    core_.m_viewSettings.viewFlags = settings.viewFlags;
    core_.m_viewSettings.currentPath = settings.currentPath;
    core_.m_viewSettings.treeWidth = settings.treeWidth;
    target_ = std::make_unique<QtMessageTarget>(
        [this](const WindowMessage& message) { return OnWindowMessage(message); }, this);
    listenerTarget_ = std::make_unique<CStatusLineTarget>(
        *target_, [this](const std::string& text) { ShowStatus(QString::fromStdString(text)); },
        this);

    BuildControls();
    BuildMenus();

    icon_ = ProgramIcon(ProgramKind::Server);
    setWindowIcon(icon_);

    personImages_ = LoadPersonImage(program_.directory);
    levelImages_ = LoadLevelImages(program_.directory);
    treeView_ = std::make_unique<CQtTreeView>(tree_);
    treeView_->SetImages(&levelImages_);
    listView_ = std::make_unique<CQtListView>(list_);
    listView_->SetImages(personImages_);
    list_->setColumnWidth(0, list_->width() / 2);
    // The table's changes reach the list through the filter.
    filterBar_ = new CFilterBar(*listView_, core_.Table(), core_.m_viewLock, this);
    core_.SetViews(treeView_.get(), &filterBar_->Rows(), LevelCount());
    placeTimer_.setSingleShot(true);
    placeTimer_.setInterval(CStatusLineTarget::kRefreshMs);
    connect(&placeTimer_, &QTimer::timeout, this, [this] { core_.ShowPendingPlaces(); });
    core_.SetPlaceBatching([this] { placeTimer_.start(); });

    OrgPaneState state{.settings = core_.m_viewSettings,
                       .viewLock = core_.m_viewLock,
                       .refillList = [this] { core_.RefillList(); },
                       // A row selected in one organisation is not brought back in another.
                       .organisationChosen = [this] { selectedName_.reset(); }};
    pane_ = std::make_unique<COrgTreeList>(area_, *treeView_, *listView_, std::move(state), this);
    filterBar_->PlaceAtTop(this);
    filterBar_->FollowHeaderSort(core_.m_viewSettings);

    StartServing();

    m_baseCaption = Text(server_text::kBaseCaption);
    UpdateTitle();

    layout_.SetOwner(area_);
    pane_->PlaceAtStartUp();
    SetUpLayout();
    SelectSavedOrganisation();

    FollowListSelection();
    area_->installEventFilter(this);
}

// The edit commands follow the selected row, which a refill keeps.
void CServerDlg::FollowListSelection() {
    auto* selection = list_->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &CServerDlg::OnListSelectionChanged);
    connect(listView_->Model(), &QAbstractItemModel::modelReset, this, &CServerDlg::OnListRefilled);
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
        core_.LoadPersonsFile();
        StartPersonsSaving();
    }
    if (auto allowed = AllowList::Parse(m_settings.web.allowFrom, &allowProblem_)) {
        allowGate_.SetList(std::move(*allowed));
        allowProblem_.clear();
    }
    listener_.SetAllowGate(&allowGate_);
}

CServerDlg::~CServerDlg() {
    core_.StopPersonsSaving();  // its failure report would reach this window
    web_.reset();               // its threads read the table
    // Workers waiting on this window are released before the listener waits
    // for them.
    listener_.ClearWindow();
    target_->Close();
    listener_.CloseListenSocket(false);
    core_.SetPlaceBatching({});
    core_.SetViews(nullptr, nullptr, 1);
}

void CServerDlg::BuildControls() {
    area_ = NewClientArea(*this, QSize(kClientWidth, kClientHeight));
    ::BuildControls(*area_, kControls, ControlUnits::Pixel);
    portEdit_ = BuiltControl<QLineEdit>(*area_, "portEdit");
    portEdit_->setText(QString::number(m_settings.port));
    addressEdit_ = BuiltControl<QLineEdit>(*area_, "addressEdit");
    hostEdit_ = BuiltControl<QLineEdit>(*area_, "hostEdit");
    connectButton_ = BuiltControl<QPushButton>(*area_, "connectButton");
    disconnectButton_ = BuiltControl<QPushButton>(*area_, "disconnectButton");
    disconnectButton_->setEnabled(false);
    connect(connectButton_, &QPushButton::clicked, this, &CServerDlg::OnConnect);
    connect(disconnectButton_, &QPushButton::clicked, this, &CServerDlg::OnDisconnect);
    tree_ = BuiltControl<QTreeWidget>(*area_, "organisationTree");
    list_ = BuiltControl<QTreeView>(*area_, "participantList");
    status_ = BuiltControl<QLabel>(*area_, "statusLine");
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
    treeAction_ = action(view, 32775, server_text::kMenuTree, [this] {
        pane_->ToggleTree();
        pane_->UpdateChecks(treeAction_, affiliationAction_, childOrgsAction_);
    });
    affiliationAction_ = action(view, 32776, server_text::kMenuAffiliation, [this] {
        pane_->ToggleAffiliation();
        pane_->UpdateChecks(treeAction_, affiliationAction_, childOrgsAction_);
    });
    childOrgsAction_ = action(view, 32777, server_text::kMenuChildOrgs, [this] {
        pane_->ToggleChildOrgs();
        pane_->UpdateChecks(treeAction_, affiliationAction_, childOrgsAction_);
    });
    for (QAction* a : {treeAction_, affiliationAction_, childOrgsAction_}) a->setCheckable(true);
    connect(view, &QMenu::aboutToShow, this,
            [this] { pane_->UpdateChecks(treeAction_, affiliationAction_, childOrgsAction_); });

    QMenu* edit = bar->addMenu(Text(server_text::kMenuEdit));
    changePlaceAction_ =
        action(edit, 32773, server_text::kMenuChangePlace, [this] { OnChangePlace(); });
    deleteAction_ =
        action(edit, 32774, server_text::kMenuDelete, [this] { OnDeleteParticipant(); });
    connect(edit, &QMenu::aboutToShow, this, &CServerDlg::UpdateEditCommands);

    QMenu* help = bar->addMenu(Text(server_text::kMenuHelp));
    action(help, 57670, server_text::kMenuHelpTopics, [this] { OnHelp(); });
    help->addSeparator();
    action(help, 16, server_text::kMenuAbout, [this] { OnAbout(); });
}

int CServerDlg::LevelCount() const {
    const int count = levelImages_.Count() / 2;
    return count > 0 ? count : 1;
}

void CServerDlg::SetUpLayout() {
    constexpr unsigned kButton = ANCHOR_TOP | ANCHOR_RIGHT | FIXED_WIDTH | FIXED_HEIGHT;
    constexpr unsigned kList = ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM;
    constexpr unsigned kTree = ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_BOTTOM;
    constexpr unsigned kStatus = ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM | FIXED_HEIGHT;
    layout_.SetOwner(area_);
    layout_.SetReference(LayoutRect::FromQRect(area_->rect()));
    layout_.AddControl(1000, kButton);
    layout_.AddControl(1006, kButton);
    layout_.AddControl(1003, kList);
    layout_.AddControl(1018, kTree);
    layout_.AddControl(1005, kStatus);
}

void CServerDlg::SelectSavedOrganisation() {
    std::lock_guard lock(core_.m_viewLock);
    const TreeItem root = treeView_->Root();
    if (root == kNoItem) return;
    TreeItem node = FindNodeByPath(*treeView_, core_.m_viewSettings.currentPath);
    if (node == kNoItem) node = root;
    treeView_->Select(node);
    treeView_->EnsureVisible(node);
    FillListForNode(node, *listView_, *treeView_, core_.Table(),
                    (core_.m_viewSettings.viewFlags & VIEW_CHILD_ORGS) != 0,
                    (core_.m_viewSettings.viewFlags & VIEW_AFFILIATION) != 0);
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
    s.rootName = core_.m_rootName;
    s.viewFlags = core_.m_viewSettings.viewFlags;
    s.currentPath = core_.m_viewSettings.currentPath;
    s.treeWidth = core_.m_viewSettings.treeWidth;
    return s;
}

// ---- messages from the listener ----

MessageResult CServerDlg::OnWindowMessage(const WindowMessage& message) {
    return std::visit(MessageVisitor{
                          [this](const WM_SERVER_REQUEST& request) -> MessageResult {
                              if (request.exchange == nullptr) return 0;
                              return core_.OnServerRequest(*request.exchange);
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
                addressEdit_->setText(
                    QString::fromStdString(ReachableAddress(info.text, MachineIPv4Addresses())));
            break;
        case ServerInfoKind::Started: {
            const bool listening = info.started;
            connectButton_->setEnabled(!listening);
            portEdit_->setEnabled(!listening);
            disconnectButton_->setEnabled(listening);
            // A failure to listen keeps its own text in the status line.
            if (!listening && listener_.StopWasAsked())
                SetStatusText(ServerStatus::Text, server_text::kNotConnected);
            break;
        }
        case ServerInfoKind::HostName:
            if (info.text) hostEdit_->setText(QString::fromUtf8(info.text));
            break;
    }
}

void CServerDlg::SetStatusText(ServerStatus status, const char* text) {
    const QString shown = QString::fromUtf8(text ? text : ServerStatusText(status));
    if (shown.isEmpty()) return;
    // What the listener reported before this is older than this text.
    listenerTarget_->DropPending();
    ShowStatus(shown);
}

void CServerDlg::ShowStatus(const QString& text) { status_->setText(text); }

void CServerDlg::UpdateTitle() {
    const QString title = QStringFromSjis(m_settings.title);
    setWindowTitle(title.isEmpty() ? m_baseCaption : title + QStringLiteral(" - ") + m_baseCaption);
}

// ---- the list's selection ----

void CServerDlg::OnListSelectionChanged() {
    const int row = listView_->SelectedRow();
    const int index = row >= 0 ? listView_->RowParticipant(row) : -1;
    selectedName_.reset();
    if (index >= 0 && static_cast<std::size_t>(index) < core_.Table().Size())
        selectedName_ = core_.Table().NameAt(static_cast<std::size_t>(index));
    UpdateEditCommands();
}

// A refill (somebody joined or left) keeps the operator's selected
// participant selected, if it is still listed.
void CServerDlg::OnListRefilled() {
    if (selectedName_) {
        const std::string name = *selectedName_;
        // The entries of that exact name, found in one walk of the table (a
        // lookup by position for each row would cost log n each).
        std::vector<bool> holds(core_.Table().Size());
        std::size_t position = 0;
        for (const CParticipantTable::Entry& entry : core_.Table())
            holds[position++] = entry.name == name;
        for (int row = 0; row < listView_->RowCount(); ++row) {
            const int index = listView_->RowParticipant(row);
            if (index >= 0 && static_cast<std::size_t>(index) < holds.size() &&
                holds[static_cast<std::size_t>(index)]) {
                listView_->SelectRow(row);
                break;
            }
        }
    }
    UpdateEditCommands();
}

void CServerDlg::UpdateEditCommands() {
    const bool selected = listView_ && listView_->SelectedRow() >= 0;
    changePlaceAction_->setEnabled(selected);
    deleteAction_->setEnabled(selected);
}

// ---- size, close, end of session ----

bool CServerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::Resize && !isMinimized() &&
        area_->width() > 0 && area_->height() > 0) {
        if (layout_.GetReference().IsEmpty())
            SetUpLayout();
        else
            layout_.Apply();
        pane_->KeepListUsable();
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
    if (!closed_) {
        closed_ = true;
        listener_.CloseListenSocket(false);
        listener_.ClearWindow();
        // Requests still on their way are not carried out any more: the table
        // is about to be saved.
        target_->Close();
        core_.StopPersonsSaving();
        SaveOnExit(true);
        // Written again once the window has gone; this write tells whether
        // the store takes them while the operator can still be told.
        if (!SaveSettings(CollectSettings(), StorePaths()))
            messageBox_.Tell(this, QMessageBox::Warning, m_baseCaption,
                             Text(server_text::kSettingsNotSaved));
    }
    event->accept();
}

void CServerDlg::EndSession() {
    SaveOnExit(false);
    SaveSettings(CollectSettings(), StorePaths());
    listener_.CloseListenSocket(false);
}

ServerStorePaths CServerDlg::StorePaths() const {
    return ServerStorePathsFor(program_.path, program_.directory);
}

// Saving while the server runs; a failure is told once, until a save works
// again.
void CServerDlg::StartPersonsSaving() {
    core_.StartPersonsSaving([this](const std::string& path) {
        QMetaObject::invokeMethod(
            this, [this, path] { TellPersonsNotSaved(path); }, Qt::QueuedConnection);
    });
}

void CServerDlg::TellPersonsNotSaved(const std::string& path) {
    messageBox_.Tell(this, QMessageBox::Warning, m_baseCaption,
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
    if (!core_.SavePersonsFile() && interactive) TellPersonsNotSaved(core_.PersonsPath());
}

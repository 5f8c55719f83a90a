// The everyone's whereabouts window's life: creation, the refresh cycle and
// its timer, resizing, closing. The rebuild from a snapshot is in
// everyone_dlg_data.cpp.
//
// The window's fixed texts are UTF-8 literals.
#include "everyone_dlg.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <limits>
#include <optional>

#include "client_settings.h"
#include "dialog_builder.h"
#include "filter_bar.h"
#include "integer_text.h"
#include "org_tree.h"
#include "org_tree_list.h"
#include "program_look.h"
#include "qt_list_view.h"
#include "qt_tree_view.h"

namespace {

constexpr const char* kCaption = "みんなの所在";
constexpr const char* kRefreshNow = "今すぐ更新";
constexpr const char* kCycleFrame = "更新サイクル（分）";
constexpr const char* kApply = "決定";
const char* const kNotAnInteger = "整数を入力してください。";
const char* const kMenuView = "表示(&V)";
const char* const kMenuTree = "ツリー(&T)";
const char* const kMenuAffiliation = "所属名表示(&F)";
const char* const kMenuChildOrgs = "子組織の参加者(&C)";
const char* const kMessageCaption = "ZUVuviro";

// The window's template: the client area and where each control starts.
constexpr int kClientWidth = 440;
constexpr int kClientHeight = 300;
// Pixels of the client area, in the Tab key's order.
using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {1023, K::Tree, "organisationTree", nullptr, 8, 8, 140, 232},
    {1008, K::ReportList, "participantList", nullptr, 154, 8, 278, 232},
    {1000, K::Button, "refreshButton", kRefreshNow, 8, 258, 100, 28},
    {1019, K::GroupBox, "cycleGroup", kCycleFrame, 120, 244, 210, 50},
    {1001, K::Edit, "cycleEdit", nullptr, 130, 264, 70, 22},
    {1017, K::Custom, "cycleUpDown", nullptr, 200, 264, 16, 22},
    {1018, K::Button, "applyButton", kApply, 232, 262, 86, 26},
};

// The literals above are UTF-8, so they are decoded with fromUtf8.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A whole number as the framework's integer fields take it: one that fits
// in 32 bits.
std::optional<int> ParseInt32(const QString& text) {
    // ParseInteger gives a long long, and the range check refuses values such as 3000000000
    // instead of letting the cast wrap them.
    const std::optional<long long> value = ParseInteger(text);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

// The up-down control beside the cycle field: its arrows and the field's
// arrow keys step the integer in the field within the range.
class CUpDownControl : public QWidget {
public:
    // Two auto-repeating arrow buttons are stacked with no margins. Because they take no focus,
    // the keyboard stays in the buddy field, and the Ignored size policy lets them split whatever
    // height the template gives.
    CUpDownControl(QLineEdit* buddy, QWidget* parent) : QWidget(parent), m_buddy(buddy) {
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        up->setObjectName(QStringLiteral("up"));
        up->setAutoRepeat(true);
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        down->setObjectName(QStringLiteral("down"));
        down->setAutoRepeat(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(up);
        column->addWidget(down);
        for (QToolButton* b : {up, down}) {
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        }
        QObject::connect(up, &QToolButton::clicked, this, [this] { Step(+1); });
        QObject::connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
        // The filter on the buddy routes its Up and Down keys into Step; see eventFilter.
        m_buddy->installEventFilter(this);
    }

    void SetRange(int low, int high) {
        m_low = low;
        m_high = high;
    }
    // Clamps into the current range, so SetRange must come first; InitDialog calls them in that
    // order.
    void SetPosition(int pos) { m_pos = std::clamp(pos, m_low, m_high); }
    int Position() const { return m_pos; }

    // The field's own number, where it holds one, is where a step starts.
    void Step(int delta) {
        // A field that parses restarts the position from the typed number, clamped; text that does
        // not parse keeps the last position. E.g. with range 0..10000, field "20" and Up, the
        // position becomes 20 and then 21. With field "abc" and position 7, Down gives 6.
        if (const auto typed = ParseInt32(m_buddy->text()))
            m_pos = std::clamp(*typed, m_low, m_high);
        m_pos = std::clamp(m_pos + delta, m_low, m_high);
        // Writing the field fires its textChanged, which in this window enables the apply button.
        m_buddy->setText(QString::number(m_pos));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_buddy && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                Step(key == Qt::Key_Up ? +1 : -1);
                // The key is consumed, so the line edit does not also act on it.
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QLineEdit* m_buddy;
    // These are defaults only; InitDialog sets kCycleMin..kCycleMax.
    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
};

// The window itself: controls and menu, and the events it passes to its
// CEveryoneDlg. Once detached (destroyed by the object, or closed) it
// reports nothing more.
class CEveryoneWindow : public QWidget {
public:
    // Qt::Window makes this a top-level window owned by `owner`, not a child widget drawn inside
    // it.
    CEveryoneWindow(CEveryoneDlg& dlg, QWidget* owner) : QWidget(owner, Qt::Window), m_dlg(&dlg) {
        setObjectName(QStringLiteral("everyoneDlg"));
        setWindowTitle(Text(kCaption));
        BuildControls();
    }

    // Deleted by its owner while still attached: the object keeps what it
    // would keep at any other end of the window.
    ~CEveryoneWindow() override {
        if (m_dlg) m_dlg->OnDestroy();
    }

    // After Detach, closeEvent, showEvent, eventFilter and the destructor all leave the object
    // alone.
    void Detach() { m_dlg = nullptr; }

    QWidget* area = nullptr;
    QTreeWidget* tree = nullptr;
    QTreeView* list = nullptr;
    QPushButton* refreshButton = nullptr;
    QLineEdit* cycleEdit = nullptr;
    CUpDownControl* upDown = nullptr;
    QPushButton* applyButton = nullptr;
    QAction* treeAction = nullptr;
    QAction* affiliationAction = nullptr;
    QAction* childOrgsAction = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override {
        // The close is always accepted. When the window is attached, OnDestroy saves its state and
        // detaches it, and deleteLater removes the widget once control is back in the event loop.
        event->accept();
        if (m_dlg) {
            // The pointer is copied first because OnDestroy detaches this window, which clears
            // m_dlg.
            CEveryoneDlg* dlg = m_dlg;
            dlg->OnDestroy();
            deleteLater();
        }
    }

    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // Runs on every show, but OnShown acts only while a restored frame is pending.
        if (m_dlg) m_dlg->OnShown();
    }

    // Enter and Escape are the template's OK and Cancel, which must not
    // close this window.
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only resizes of the client area reach OnResize; the menu bar sits outside that area.
        if (watched == area && event->type() == QEvent::Resize && m_dlg) m_dlg->OnResize();
        return QWidget::eventFilter(watched, event);
    }

private:
    void BuildControls() {
        // The area gets the template's size; the window adds the menu bar's height, see the resize
        // below.
        area = NewClientArea(*this, QSize(kClientWidth, kClientHeight));
        // The up-down control steps the field before it.
        ::BuildControls(*area, kControls, ControlUnits::Pixel,
                        [this](const ControlSpec&, QWidget& parent) -> QWidget* {
                            // The buddy is looked up by name while kControls is being built, so
                            // this relies on cycleEdit coming before the up-down entry.
                            return new CUpDownControl(BuiltControl<QLineEdit>(*area, "cycleEdit"),
                                                      &parent);
                        });
        tree = BuiltControl<QTreeWidget>(*area, "organisationTree");
        list = BuiltControl<QTreeView>(*area, "participantList");
        refreshButton = BuiltControl<QPushButton>(*area, "refreshButton");
        cycleEdit = BuiltControl<QLineEdit>(*area, "cycleEdit");
        // The static_cast holds because the up-down entry is the only Custom entry in kControls.
        upDown = static_cast<CUpDownControl*>(BuiltControl(*area, "cycleUpDown"));
        applyButton = BuiltControl<QPushButton>(*area, "applyButton");
        // Stays disabled until the cycle text changes; OnCycleEdited enables it.
        applyButton->setEnabled(false);
        for (QPushButton* b : {refreshButton, applyButton}) b->setAutoDefault(false);

        auto* bar = new QMenuBar(this);
        bar->setObjectName(QStringLiteral("menuBar"));
        // setMenuBar on the window's layout puts the bar above the client area rather than inside
        // it.
        static_cast<QVBoxLayout*>(layout())->setMenuBar(bar);
        QMenu* view = bar->addMenu(Text(kMenuView));
        auto add = [view](int id, const char* text) {
            QAction* a = view->addAction(Text(text));
            a->setObjectName(ControlName(id));
            a->setCheckable(true);
            return a;
        };
        treeAction = add(CEveryoneDlg::ID_VIEW_TREE, kMenuTree);
        affiliationAction = add(CEveryoneDlg::ID_VIEW_AFFILIATION, kMenuAffiliation);
        childOrgsAction = add(CEveryoneDlg::ID_VIEW_CHILD_ORGS, kMenuChildOrgs);

        // E.g. a 24-pixel menu bar gives a 440×324 window, so the client area keeps the template's
        // 440×300.
        resize(kClientWidth, kClientHeight + bar->sizeHint().height());
        area->installEventFilter(this);
    }

    CEveryoneDlg* m_dlg;
};

CEveryoneDlg::CEveryoneDlg(std::string programDirectory)
    : m_programDirectory(std::move(programDirectory)) {}

// A live window is deleted with the object, after OnDestroy has saved its state.
CEveryoneDlg::~CEveryoneDlg() { DestroyWindow(); }

void CEveryoneDlg::LoadSettings(const ClientSettings& s) {
    m_refreshCycle = s.refreshCycle;
    m_editCycle = s.refreshCycle;
    m_paneSettings.currentPath = s.currentPath;
    // Settings keep edges while QRect keeps a width and height. E.g. left 100 and right 540 become
    // x 100 and width 440, and StoreSettings adds them back to 540, so all four edges survive a
    // load and store.
    m_windowRect = QRect(s.listRect.left, s.listRect.top, s.listRect.right - s.listRect.left,
                         s.listRect.bottom - s.listRect.top);
    m_headerWidth[0] = s.headerWidth1;
    m_headerWidth[1] = s.headerWidth2;
    m_paneSettings.treeWidth = s.treeWidth;
    m_paneSettings.viewFlags = static_cast<std::uint32_t>(s.viewFlags);
}

void CEveryoneDlg::StoreSettings(ClientSettings& s) const {
    s.refreshCycle = m_refreshCycle;
    s.currentPath = m_paneSettings.currentPath;
    s.listRect = {m_windowRect.left(), m_windowRect.top(),
                  m_windowRect.left() + m_windowRect.width(),
                  m_windowRect.top() + m_windowRect.height()};
    s.headerWidth1 = m_headerWidth[0];
    s.headerWidth2 = m_headerWidth[1];
    s.treeWidth = m_paneSettings.treeWidth;
    s.viewFlags = static_cast<int>(m_paneSettings.viewFlags);
}

QWidget* CEveryoneDlg::Window() const { return m_window; }

int CEveryoneDlg::LevelCount() const {
    // Half the level images, rounded down, and at least 1. E.g. 7 images give 3, and 0 or 1 images
    // give 1.
    const int count = m_levelImages.Count() / 2;
    return count > 0 ? count : 1;
}

bool CEveryoneDlg::Create(QWidget* owner, std::function<void()> requestRefresh) {
    // A second Create while a window lives is refused, so the first window's owner and callback
    // stay in place.
    if (m_window) return false;
    m_owner = owner;
    m_requestRefresh = std::move(requestRefresh);
    m_window = new CEveryoneWindow(*this, owner);
    InitDialog();
    return true;
}

void CEveryoneDlg::InitDialog() {
    CEveryoneWindow& w = *m_window;

    // The pictures are loaded again for each new window, because OnDestroy empties both lists.
    m_personImages = LoadPersonImage(m_programDirectory);
    m_levelImages = LoadLevelImages(m_programDirectory);
    m_treeView = std::make_unique<CQtTreeView>(w.tree);
    m_treeView->SetImages(&m_levelImages);
    m_listView = std::make_unique<CQtListView>(w.list);
    m_listView->SetImages(m_personImages);

    // Column widths as the user left them; two equal halves the first time.
    QHeaderView* header = w.list->header();
    header->setStretchLastSection(false);
    // Two pixels less than half the list's width, e.g. 137 for a 278-pixel list. A saved second
    // width of 0 or less falls back to the first column's width, not to half.
    const int half = w.list->width() / 2 - 2;
    const int first = m_headerWidth[0] > 0 ? m_headerWidth[0] : half;
    header->resizeSection(0, first);
    header->resizeSection(1, m_headerWidth[1] > 0 ? m_headerWidth[1] : first);

    // The position is clamped to this range, but the field shows m_editCycle as it was loaded.
    w.upDown->SetRange(kCycleMin, kCycleMax);
    m_editCycle = m_refreshCycle;
    w.upDown->SetPosition(m_refreshCycle);
    // The field is filled before textChanged is connected, so filling it does not enable the apply
    // button.
    w.cycleEdit->setText(QString::number(m_editCycle));
    QObject::connect(w.cycleEdit, &QLineEdit::textChanged, &w, [this] { OnCycleEdited(); });
    QObject::connect(w.applyButton, &QPushButton::clicked, &w, [this] { OnApply(); });
    QObject::connect(w.refreshButton, &QPushButton::clicked, &w, [this] { RequestRefresh(); });
    w.applyButton->setEnabled(false);
    if (m_owner && !m_owner->windowIcon().isNull())
        w.setWindowIcon(m_owner->windowIcon());
    else
        w.setWindowIcon(ProgramIcon(ProgramKind::Client));

    // The pane works on this object's settings and lock, and calls RefillList when the list must
    // be rebuilt.
    OrgPaneState state{.settings = m_paneSettings,
                       .viewLock = m_viewLock,
                       .refillList = [this] { RefillList(); },
                       .organisationChosen = {}};
    m_pane = std::make_unique<COrgTreeList>(w.area, *m_treeView, *m_listView, std::move(state));
    // Each menu toggle reads the pane's state back into the three check marks, and so does opening
    // the menu; the call at the end sets them once at start.
    auto checks = [this] {
        CEveryoneWindow& win = *m_window;
        m_pane->UpdateChecks(win.treeAction, win.affiliationAction, win.childOrgsAction);
    };
    QObject::connect(w.treeAction, &QAction::triggered, &w, [this, checks] {
        m_pane->ToggleTree();
        checks();
    });
    QObject::connect(w.affiliationAction, &QAction::triggered, &w, [this, checks] {
        m_pane->ToggleAffiliation();
        checks();
    });
    QObject::connect(w.childOrgsAction, &QAction::triggered, &w, [this, checks] {
        m_pane->ToggleChildOrgs();
        checks();
    });
    // The filter bar is parented to the window, so it goes with the window; OnDestroy only forgets
    // the pointer.
    m_filterBar = new CFilterBar(*m_listView, m_names, m_places, m_viewLock, &w);
    m_filterBar->PlaceAtTop(&w);
    m_filterBar->FollowHeaderSort(m_paneSettings);
    if (auto* menu = qobject_cast<QMenu*>(w.treeAction->parent()))
        QObject::connect(menu, &QMenu::aboutToShow, &w, checks);
    checks();

    // force is needed because m_refreshCycle already holds this value, and without it
    // SetRefreshCycle would return before starting a timer for the new window.
    SetRefreshCycle(m_refreshCycle, true);

    // The list follows all four edges, the tree every edge but the right, and the bottom row keeps
    // its size and follows the bottom-left corner.
    constexpr unsigned kList = ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM;
    constexpr unsigned kTree = ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_BOTTOM;
    constexpr unsigned kBottom = ANCHOR_LEFT | ANCHOR_BOTTOM | FIXED_WIDTH | FIXED_HEIGHT;
    m_pane->PlaceAtStartUp();
    m_layout.SetOwner(w.area);
    // The area's current rectangle, still the template's size, becomes the layout's reference.
    m_layout.SetReference(LayoutRect::FromQRect(w.area->rect()));
    m_layout.AddControl(1008, kList);
    m_layout.AddControl(1023, kTree);
    for (int id : {1000, 1019, 1001, 1017, 1018}) m_layout.AddControl(id, kBottom);

    // Runs after the layout has taken its reference, so the reference is the template's size and
    // not the restored one.
    RestoreRect();
}

// A rectangle that would put the window's centre off the primary screen is
// pulled back to its top or left edge; one never saved is not used.
void CEveryoneDlg::RestoreRect() {
    const QRect r = m_windowRect;
    const int left = r.left();
    const int top = r.top();
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    // A default QRect, never saved, has width 0, so left >= right and nothing is restored.
    // Negative coordinates are also left unused.
    if (left < 0 || top < 0 || left >= right || top >= bottom) return;
    QRect target(left, top, right - left, bottom - top);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->geometry().size();
        // Only the centre is tested. E.g. on a 1920×1080 screen, a frame from y 1000 to 1400 has
        // its centre at 1200, so it moves to y 0 and keeps its height.
        if ((top + bottom) / 2 > size.height()) target.moveTop(0);
        if ((left + right) / 2 > size.width()) target.moveLeft(0);
    }
    // Kept so that OnShown can place it again once the window system knows the frame.
    m_pendingFrame = target;
    PlaceFrame(target);
}

void CEveryoneDlg::PlaceFrame(const QRect& frame) {
    // A window not shown yet may not know its frame: the last one seen
    // stands in for it.
    QSize border = m_window->frameGeometry().size() - m_window->size();
    // A zero difference means the frame is not known yet; the border recorded by the last
    // OnDestroy in this run is used instead.
    if (border.isNull()) border = m_frameBorder;
    // E.g. a 460×340 frame with an 8×31 border leaves a 452×309 window.
    m_window->resize(frame.size() - border);
    m_window->move(frame.topLeft());  // a window's position is its frame's
}

void CEveryoneDlg::OnShown() {
    if (!m_window || m_pendingFrame.isNull()) return;
    PlaceFrame(m_pendingFrame);
    // Cleared so that later shows, such as after restoring from minimised, keep the place the user
    // moved the window to.
    m_pendingFrame = QRect();
}

void CEveryoneDlg::ShowNormal() {
    if (!m_window) return;
    if (m_window->isHidden() || m_window->isMinimized()) {
        m_window->showNormal();
        m_window->raise();
    }
}

void CEveryoneDlg::RequestRefresh() {
    // Without an owner nothing is asked, even when a callback was given.
    if (m_owner && m_requestRefresh) m_requestRefresh();
}

int CEveryoneDlg::TimerPeriodMs() const {
    // A cycle too long for the timer runs at the longest period it takes.
    const long long period = static_cast<long long>(m_refreshCycle) * kMinuteMs;
    return static_cast<int>(std::min<long long>(period, INT_MAX));
}

void CEveryoneDlg::SetRefreshCycle(int minutes, bool force) {
    if (minutes == m_refreshCycle && !force) return;
    m_refreshCycle = minutes;
    // The old timer is dropped first, so at most one runs; a cycle of 0 or less, or no window,
    // leaves none running.
    m_refreshTimer.reset();
    if (m_window && minutes > 0) {
        m_refreshTimer = m_timers->MakeTimer(std::chrono::milliseconds(TimerPeriodMs()),
                                             [this] { RequestRefresh(); });
        m_refreshTimer->Start();
        // Counts every start, forced restarts included.
        ++m_timerStarts;
    }
}

void CEveryoneDlg::UseTimerSource(ITimerSource& timers) {
    m_timers = &timers;
    // Only a running cycle is restarted on the new source; otherwise the next SetRefreshCycle
    // picks it up.
    if (m_refreshTimer) SetRefreshCycle(m_refreshCycle, true);
}

void CEveryoneDlg::OnCycleEdited() {
    if (m_window) m_window->applyButton->setEnabled(true);
}

void CEveryoneDlg::OnApply() {
    CEveryoneWindow& w = *m_window;
    // Text outside 32 bits is refused like non-numeric text, e.g. "2147483648" just as "abc".
    const auto value = ParseInt32(w.cycleEdit->text());
    if (!value) {
        // The entry stays for correcting, and so does the button.
        m_messageBox.Tell(&w, QMessageBox::Warning, Text(kMessageCaption), Text(kNotAnInteger));
        // m_window is checked again because the window can be closed while the message is shown,
        // which clears m_window.
        if (m_window) {
            m_window->cycleEdit->setFocus();
            m_window->cycleEdit->selectAll();
        }
        return;
    }
    m_editCycle = *value;
    w.upDown->SetPosition(m_editCycle);
    // With force false, applying the running cycle again leaves its timer and the time already
    // elapsed untouched.
    SetRefreshCycle(m_editCycle, false);
    w.applyButton->setEnabled(false);
}

void CEveryoneDlg::OnResize() {
    // Minimised or empty sizes are skipped, as is a resize that arrives before InitDialog has made
    // the views.
    if (!m_window || m_window->isMinimized()) return;
    const QWidget* area = m_window->area;
    if (area->width() <= 0 || area->height() <= 0 || !m_listView) return;
    // The layout acts only after InitDialog has given it a reference.
    if (!m_layout.GetReference().IsEmpty()) m_layout.Apply();
    if (m_pane) m_pane->KeepListUsable();
    m_window->update();
}

void CEveryoneDlg::OnDestroy() {
    CEveryoneWindow* w = m_window;
    if (!w) return;
    // A minimised window's geometry is not saved, so the last normal rectangle and column widths
    // are kept.
    if (!w->isMinimized()) {
        // The frame's rectangle: restoring the client area's instead would
        // put the title bar above a rectangle pulled to the top edge.
        m_windowRect = w->frameGeometry();
        m_frameBorder = w->frameGeometry().size() - w->size();
        m_headerWidth[0] = w->list->header()->sectionSize(0);
        m_headerWidth[1] = w->list->header()->sectionSize(1);
    }
    // The timer goes first, so no refresh is requested for a window that is being torn down.
    m_refreshTimer.reset();
    m_layout.Reset();
    m_pendingFrame = QRect();
    // Detached before its members are cleared, so the window, whether deleted later by deleteLater
    // or by DestroyWindow, does not call back into this object.
    w->Detach();
    m_filterBar = nullptr;
    m_pane.reset();
    m_treeView.reset();
    m_listView.reset();
    m_personImages = CImageList();
    m_levelImages = CImageList();
    // From here Exists() is false and Create may build a new window.
    m_window = nullptr;
}

void CEveryoneDlg::DestroyWindow() {
    CEveryoneWindow* w = m_window;
    if (!w) return;
    // OnDestroy runs first and detaches the window, so the window's destructor does not run
    // OnDestroy a second time.
    OnDestroy();
    delete w;
}

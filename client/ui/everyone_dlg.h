// The everyone's whereabouts window "みんなの所在": the organisation tree
// beside the participants of the selected organisation, a button that
// refreshes at once and the refresh cycle in minutes.
//
// CEveryoneDlg is the main window's member object and outlives its window:
// the window is created (hidden) when the first snapshot arrives or at start,
// closed by the user and created again any number of times, and the object
// keeps what the window should come back with (rectangle, column widths,
// tree width, view options, selected organisation, cycle). Refreshing is the
// main window's business: the window only asks its owner for it.
#pragma once

#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control_layout.h"
#include "image_lists.h"
#include "message_box.h"
#include "org_tree.h"
#include "qt_timer_source.h"

struct ClientSettings;
class CEveryoneWindow;
class CFilterBar;
class COrgTreeList;
class CQtListView;
class CQtTreeView;
class QWidget;

class CEveryoneDlg {
public:
    // Menu commands of "表示(&V)".
    enum Command : int {
        ID_VIEW_TREE = 32781,
        ID_VIEW_AFFILIATION = 32782,
        ID_VIEW_CHILD_ORGS = 32783
    };
    static constexpr int kCycleMin = 0;
    static constexpr int kCycleMax = 10000;
    static constexpr int kMinuteMs = 60000;

    // `programDirectory` holds the optional pictures (user.bmp, level*.bmp).
    explicit CEveryoneDlg(std::string programDirectory);
    ~CEveryoneDlg();
    CEveryoneDlg(const CEveryoneDlg&) = delete;
    CEveryoneDlg& operator=(const CEveryoneDlg&) = delete;

    // The members that live in the client's settings.
    void LoadSettings(const ClientSettings& settings);
    void StoreSettings(ClientSettings& settings) const;

    // Creates the window hidden, owned by `owner` (may be null);
    // `requestRefresh` is what RequestRefresh asks of the owner. False when a
    // window exists already.
    bool Create(QWidget* owner, std::function<void()> requestRefresh);
    // Runs the destroy steps and deletes the window; nothing without one.
    void DestroyWindow();
    bool Exists() const { return m_window != nullptr; }
    QWidget* Window() const;

    // Rebuilds tree and list from a snapshot (the arrays are copied).
    void ShowData(const std::vector<std::string>& names, const std::vector<std::string>& places);
    // Makes the window visible in its normal state if it is hidden or
    // minimised; a visible window is left as the user arranged it.
    void ShowNormal();
    // Asks the owner to fetch everyone's whereabouts again.
    void RequestRefresh();
    // The active cycle in minutes (0 or less: no timer). The same cycle
    // again leaves a running timer alone unless `force`.
    void SetRefreshCycle(int minutes, bool force);

    // Pane and controls, for the window and for tests.
    CQtTreeView* TreeView() const { return m_treeView.get(); }
    CQtListView* ListView() const { return m_listView.get(); }
    COrgTreeList* Pane() const { return m_pane.get(); }
    CFilterBar* FilterBar() const { return m_filterBar; }
    CMessageBox& MessageBoxes() { return m_messageBox; }
    int LevelCount() const;

    // Where the refresh cycle takes its time from (real time unless a test
    // gives its own); a running cycle starts again on the new source.
    void UseTimerSource(ITimerSource& timers);
    bool RefreshTimerRunning() const { return m_refreshTimer != nullptr; }
    int TimerStarts() const { return m_timerStarts; }
    int TimerPeriodMs() const;

    // State (names of the design). Saved through the client's settings.
    int m_refreshCycle = 10;
    int m_editCycle = 10;
    // The framed window's rectangle (title bar and borders included), screen
    // coordinates; null: the template's place.
    QRect m_windowRect;
    int m_headerWidth[2] = {-1, -1};
    OrgPaneSettings m_paneSettings;  // changed by the pane under m_viewLock
    std::string m_rootName;          // the last root-name reply; empty until one arrives
    std::vector<std::string> m_names;
    std::vector<std::string> m_places;
    // Guards the snapshot and the views against the pane and the filter bar;
    // not re-entrant: ShowData takes it once and refills unlocked inside.
    std::mutex m_viewLock;

private:
    friend class CEveryoneWindow;

    void InitDialog();
    void RestoreRect();
    // Puts the window's frame at `frame`: the client area is smaller by the
    // frame the window system draws.
    void PlaceFrame(const QRect& frame);
    // The window is shown: the frame is known now, so a restored rectangle
    // is placed again.
    void OnShown();
    void OnApply();
    void OnCycleEdited();
    void OnResize();
    // The window is closing or being destroyed: keep what must survive it.
    void OnDestroy();
    void RefillList();
    void RefillListLocked();
    void RebuildTree();

    std::string m_programDirectory;
    CEveryoneWindow* m_window = nullptr;
    QWidget* m_owner = nullptr;
    std::function<void()> m_requestRefresh;
    QRect m_pendingFrame;  // restored but not yet placed with a known frame
    QSize m_frameBorder;   // frame less client area, as last seen this run
    QtTimerSource m_realTime;
    ITimerSource* m_timers = &m_realTime;
    std::unique_ptr<IRepeatingTimer> m_refreshTimer;  // while the window exists and the cycle runs
    int m_timerStarts = 0;

    CImageList m_personImages;
    CImageList m_levelImages;
    std::unique_ptr<CQtTreeView> m_treeView;
    std::unique_ptr<CQtListView> m_listView;
    std::unique_ptr<COrgTreeList> m_pane;
    CFilterBar* m_filterBar = nullptr;  // a child of the window
    CControlLayout m_layout;
    CMessageBox m_messageBox;
};

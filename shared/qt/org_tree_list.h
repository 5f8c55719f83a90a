// The tree-and-list pane that the server's main window and the client's
// everyone window share: a splitter between tree and list, hiding and
// showing the tree, the two view options, sorting by a header click,
// refilling the list when the user picks another organisation, and placing
// tree and list for the saved width at start-up.
//
// The host owns the settings (OrgPaneSettings, one struct) and the view lock
// and lends both through OrgPaneState; the pane changes the settings only
// under the view lock, and never calls the host with the lock held.
#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "control_layout.h"
#include "org_tree.h"

class CQtTreeView;
class CQtListView;
class QAction;
class QWidget;

struct OrgPaneState {
    OrgPaneSettings& settings;
    std::mutex& viewLock;
    // Refill the list for the tree's selected node and sort it again; takes
    // the view lock itself.
    std::function<void()> refillList;
    // The user selected another organisation (called before the refill).
    std::function<void()> organisationChosen;
};

// Where tree and list go when a splitter drag ends at x: the list's left
// edge at x, the tree's right edge at x - gap/2, so the new gap is half the
// template's.
struct SplitterDrop {
    LayoutRect tree;
    LayoutRect list;
};
SplitterDrop ComputeSplitterDrop(const LayoutRect& tree, const LayoutRect& list, int x, int gap);

// The band a drag may not leave: 10 pixels inside the tree's left edge and
// the list's right edge.
int ClampDragX(int x, const LayoutRect& tree, const LayoutRect& list);
constexpr int kDragMargin = 10;
// The list never gets narrower than this while the tree is shown: a
// shrinking window takes the width from the tree instead.
constexpr int kMinListWidth = 80;

class COrgTreeList : public QObject {
    Q_OBJECT
public:
    // `area` is the client area that holds tree and list as children.
    COrgTreeList(QWidget* area, CQtTreeView& tree, CQtListView& list, OrgPaneState state,
                 QObject* parent = nullptr);
    ~COrgTreeList() override;

    // Measures the template gap and applies the saved tree width. Add the
    // controls to the layout only afterwards.
    void PlaceAtStartUp();

    // After the host's layout has followed a resize: the list starts after
    // the tree, and a list that the window's right edge squeezed below
    // kMinListWidth moves the splitter left, so the list stays in reach
    // whatever a drag or a saved tree width left behind.
    void KeepListUsable();

    void RefillList();
    void ToggleTree();
    void ToggleAffiliation();
    void ToggleChildOrgs();
    void OnHeaderClicked(int column);
    // Check marks of the three view commands.
    void UpdateChecks(QAction* tree, QAction* affiliation, QAction* childOrgs) const;

    bool TreeVisible() const;
    int SplitGap() const { return m_splitGap; }
    bool IsDragging() const { return m_dragging; }
    const LayoutRect& DragBar() const { return m_dragBar; }
    bool HitSplitter(QPoint p) const;

    // Mouse handling of the splitter, in client-area coordinates.
    void OnLeftButtonDown(QPoint p);
    void OnMouseMove(QPoint p);
    void OnLeftButtonUp(QPoint p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTreeSelectionChanged();
    LayoutRect TreeRect() const;
    LayoutRect ListRect() const;
    void ShowDragBar();

    QWidget* m_area;
    CQtTreeView& m_tree;
    CQtListView& m_list;
    OrgPaneState m_state;
    int m_splitGap = 0;
    // The list's right edge keeps this distance from the area's right edge
    // (the layout's rule); -1 until measured at start-up.
    int m_listRightMargin = -1;
    bool m_dragging = false;
    LayoutRect m_dragBar;
    QWidget* m_dragBarWidget = nullptr;
};

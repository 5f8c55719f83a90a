// The filter field "絞り込み" above a participant list, with the count of
// the rows shown beside it ("12 / 3,400 人").
//
// The host fills and sorts through Rows() instead of the list itself; while
// the field is empty that is the list, unchanged. Typing shows only the
// participants of the selected organisation whose name (with its
// organisation) or place holds the text (see name_filter.h for how the
// text is compared). Escape in the field empties it.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "filtered_list_view.h"

class CQtListView;
class QLabel;

class CFilterField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CFilterBar : public QWidget {
    Q_OBJECT
public:
    // `participants` (or `names` and `places`) are the snapshot the list
    // shows, `viewLock` the host's view lock.
    CFilterBar(CQtListView& list, const IParticipantRows& participants, std::mutex& viewLock,
               QWidget* parent);
    CFilterBar(CQtListView& list, const std::vector<std::string>& names,
               const std::vector<std::string>& places, std::mutex& viewLock, QWidget* parent);

    IListView& Rows() { return m_rows; }
    CFilterField* Field() const { return m_field; }
    QLabel* CountLabel() const { return m_count; }

    // Puts the bar at the top of `window`'s box layout, under its menu bar,
    // and makes the window taller by the bar's height so that the controls
    // below keep their size.
    void PlaceAtTop(QWidget* window);
    // A header click sorts the list the host's pane knows; with a filter the
    // kept rows are sorted the same way afterwards (as `settings` say, read
    // under the view lock), so that the next keystroke keeps the order.
    // Call after the pane exists.
    void FollowHeaderSort(const OrgPaneSettings& settings);

    // "3,400 人" without a filter, "12 / 3,400 人" with one.
    static QString CountText(int shown, int listed, bool filtering);

private:
    void Build();
    void OnTextChanged(const QString& text);
    void UpdateCount();

    CQtListView& m_list;
    std::mutex& m_viewLock;
    CFilteredListView m_rows;
    CFilterField* m_field = nullptr;
    QLabel* m_count = nullptr;
};

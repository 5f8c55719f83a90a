/*
 * A list view is wrapped so that a name filter can hide rows. While Active(), the full set of rows
 * lives in m_rows, the wrapped view shows only the matching rows, and m_shownRow maps each kept
 * index to its shown row or -1. Otherwise every call passes straight to the wrapped view. Callers
 * always address rows by kept index while filtering. A SetRedraw(false)/SetRedraw(true) pair
 * brackets a batch: changes inside it only set m_dirty, and one ShowMatches runs at the end. Rows
 * with a participant index are matched through m_keys; other rows are matched on their two column
 * texts.
 */
#include "filtered_list_view.h"

#include <algorithm>
#include <numeric>

CFilteredListView::CFilteredListView(IListView& shown, const IParticipantRows& participants)
    : m_shown(shown), m_participants(participants) {}

// m_participants refers into m_ownRows, so this object owns the rows it filters for as long as it
// lives.
CFilteredListView::CFilteredListView(IListView& shown, const std::vector<std::string>& names,
                                     const std::vector<std::string>& places)
    : m_shown(shown),
      m_ownRows(std::make_unique<CVectorRows>(names, places)),
      m_participants(*m_ownRows) {}

void CFilteredListView::SetFilter(const std::optional<std::string>& sjis) {
    const bool wasActive = Active();
    const NameFilter previous = m_filter;
    if (sjis)
        m_filter.SetText(*sjis);
    else
        m_filter.SetUnmatchable();
    if (wasActive && Active()) {
        // When the new filter narrows the old one (for example "ab" after "a"), only rows already
        // shown can match. Those rows are searched alone, but only if no change is waiting.
        ShowMatches(!m_dirty && m_filter.Narrows(previous));
        return;
    }
    if (Active()) {
        // Just turned active: the view's rows are copied before they are filtered away.
        KeepListedRows();
        ShowMatches();
    } else if (wasActive) {
        // Just turned inactive: every kept row is put back, and the view owns the rows again.
        ShowAllKeptRows();
    }
}

// Every row a fill appends has the person picture, image 0.
void CFilteredListView::KeepListedRows() {
    const int count = m_shown.RowCount();
    m_rows.assign(static_cast<std::size_t>(std::max(count, 0)), Row());
    for (int r = 0; r < count; ++r) {
        Row& row = m_rows[static_cast<std::size_t>(r)];
        row.text[0] = m_shown.RowText(r, 0);
        row.text[1] = m_shown.RowText(r, 1);
        row.data = m_shown.RowData(r);
        row.participant = m_shown.RowParticipant(r);
    }
    m_dirty = false;
}

void CFilteredListView::ShowAllKeptRows() {
    m_shown.SetRedraw(false);
    m_shown.DeleteAllRows();
    for (const Row& row : m_rows) {
        const int r = m_shown.AppendRow(row.text[0], row.image);
        if (r < 0) continue;
        m_shown.SetRowText(r, 1, row.text[1]);
        m_shown.SetRowData(r, row.data);
        m_shown.SetRowParticipant(r, row.participant);
    }
    m_shown.SetRedraw(true);
    m_rows.clear();
    m_shownRow.clear();
    m_dirty = false;
    Shown();
}

int CFilteredListView::ListedCount() const {
    return Active() ? static_cast<int>(m_rows.size()) : m_shown.RowCount();
}

// A lookup by position may cost log n and a cache miss at each step (the
// server's table is a tree), so a pass over rows that are more than a small
// part of the table walks it once in order instead. The texts are valid for
// that pass only: the next change of the table may move or free them.
CFilteredListView::ParticipantTexts CFilteredListView::TakeTexts(std::size_t rowsToMatch) const {
    ParticipantTexts texts;
    const std::size_t count = m_participants.Count();
    // With fewer rows to test than an eighth of the table, no texts are taken and RowMatches looks
    // each row up by index. With a table of 8000, 999 rows use lookups, while 1000 rows walk the
    // table.
    if (rowsToMatch < count / 8) return texts;
    texts.names.resize(count);
    texts.places.resize(count);
    m_participants.ForEach([&](std::size_t i, const std::string& name, const std::string& place) {
        texts.names[i] = &name;
        texts.places[i] = &place;
    });
    return texts;
}

bool CFilteredListView::RowMatches(const Row& row, const ParticipantTexts& texts) {
    const int p = row.participant;
    // An out-of-range or negative participant index falls back to matching on the row's texts.
    if (p >= 0 && static_cast<std::size_t>(p) < m_participants.Count()) {
        const auto i = static_cast<std::size_t>(p);
        if (i < texts.names.size())
            return m_filter.Matches(m_keys.KeyFor(i, *texts.names[i], *texts.places[i]));
        return m_filter.Matches(
            m_keys.KeyFor(i, m_participants.NameAt(i), m_participants.PlaceAt(i)));
    }
    return m_filter.Matches(row.text[0], row.text[1]);
}

void CFilteredListView::ShowMatches(bool amongShown) {
    m_dirty = false;
    std::vector<int> wasShown;
    if (amongShown) wasShown.swap(m_shownRow);
    m_shownRow.assign(m_rows.size(), -1);
    const ParticipantTexts texts = TakeTexts(
        amongShown ? static_cast<std::size_t>(std::max(m_shown.RowCount(), 0)) : m_rows.size());
    m_shown.SetRedraw(false);
    m_shown.DeleteAllRows();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        // This narrows among the rows shown before: a row that had no shown position is skipped.
        if (amongShown && (i >= wasShown.size() || wasShown[i] < 0)) continue;
        if (!RowMatches(row, texts)) continue;
        const int r = m_shown.AppendRow(row.text[0], row.image);
        // If the append fails, the row keeps -1 in m_shownRow and counts as not shown.
        if (r < 0) continue;
        m_shown.SetRowText(r, 1, row.text[1]);
        m_shown.SetRowData(r, row.data);
        m_shown.SetRowParticipant(r, row.participant);
        m_shownRow[i] = r;
    }
    m_shown.SetRedraw(true);
    Shown();
}

void CFilteredListView::Changed() {
    if (m_batch)
        m_dirty = true;
    else
        ShowMatches();
}

int CFilteredListView::RowCount() const {
    return Active() ? static_cast<int>(m_rows.size()) : m_shown.RowCount();
}

void CFilteredListView::DeleteAllRows() {
    if (!Active()) {
        m_shown.DeleteAllRows();
        return;
    }
    m_rows.clear();
    Changed();
}

int CFilteredListView::AppendRow(const std::string& column0, int image) {
    if (!Active()) return m_shown.AppendRow(column0, image);
    Row row;
    row.text[0] = column0;
    row.image = image;
    m_rows.push_back(std::move(row));
    Changed();
    // The returned index is the kept index, not a position in the wrapped view.
    return static_cast<int>(m_rows.size()) - 1;
}

void CFilteredListView::SetRowText(int row, int column, const std::string& text) {
    if (!Active()) {
        m_shown.SetRowText(row, column, text);
        return;
    }
    if (!Valid(row) || column < 0 || column > 1) return;
    Row& kept = m_rows[static_cast<std::size_t>(row)];
    kept.text[column] = text;
    if (m_batch) {
        m_dirty = true;
        return;
    }
    // A place changed outside a fill (the server rewrites one participant's
    // rows): only a row that appears or disappears needs the whole list.
    const auto i = static_cast<std::size_t>(row);
    const bool was = i < m_shownRow.size() && m_shownRow[i] >= 0;
    // Only a change in whether the row matches needs a rebuild. A row that is shown and still
    // matches has its cell updated in place at m_shownRow[i].
    if (was != RowMatches(kept)) {
        ShowMatches();
    } else if (was) {
        m_shown.SetRowText(m_shownRow[i], column, text);
    }
}

std::string CFilteredListView::RowText(int row, int column) const {
    if (!Active()) return m_shown.RowText(row, column);
    if (!Valid(row) || column < 0 || column > 1) return {};
    return m_rows[static_cast<std::size_t>(row)].text[column];
}

void CFilteredListView::SetRowData(int row, std::uintptr_t data) {
    if (!Active()) {
        m_shown.SetRowData(row, data);
        return;
    }
    if (!Valid(row)) return;
    m_rows[static_cast<std::size_t>(row)].data = data;
    Changed();
}

std::uintptr_t CFilteredListView::RowData(int row) const {
    if (!Active()) return m_shown.RowData(row);
    // An invalid row reads as data 0, and RowParticipant reads it as -1.
    return Valid(row) ? m_rows[static_cast<std::size_t>(row)].data : 0;
}

void CFilteredListView::SetRowParticipant(int row, int index) {
    if (!Active()) {
        m_shown.SetRowParticipant(row, index);
        return;
    }
    if (!Valid(row)) return;
    m_rows[static_cast<std::size_t>(row)].participant = index;
    Changed();
}

int CFilteredListView::RowParticipant(int row) const {
    if (!Active()) return m_shown.RowParticipant(row);
    return Valid(row) ? m_rows[static_cast<std::size_t>(row)].participant : -1;
}

void CFilteredListView::SortRows(const std::function<int(int, int)>& compare) {
    if (!Active()) {
        m_shown.SortRows(compare);
        return;
    }
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // An index permutation is sorted, so compare receives kept indexes in the current order. The
    // stable sort keeps rows that compare equal in their order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (int i : order) sorted.push_back(std::move(m_rows[static_cast<std::size_t>(i)]));
    m_rows = std::move(sorted);
    Changed();
}

void CFilteredListView::SetRedraw(bool on) {
    if (!Active()) {
        m_shown.SetRedraw(on);
        // In pass-through mode, turning redraw back on still signals Shown().
        if (on) Shown();
        return;
    }
    // Redraw off opens a batch. Turning redraw on with a change waiting rebuilds the shown rows
    // once.
    m_batch = !on;
    if (on && m_dirty) ShowMatches();
}

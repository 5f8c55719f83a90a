#include "filtered_list_view.h"

#include <algorithm>
#include <numeric>

CFilteredListView::CFilteredListView(IListView& shown, const IParticipantRows& participants)
    : shown_(shown), participants_(participants) {}

CFilteredListView::CFilteredListView(IListView& shown, const std::vector<std::string>& names,
                                     const std::vector<std::string>& places)
    : shown_(shown),
      ownRows_(std::make_unique<CVectorRows>(names, places)),
      participants_(*ownRows_) {}

void CFilteredListView::SetFilter(const std::optional<std::string>& sjis) {
    const bool wasActive = Active();
    const NameFilter previous = filter_;
    if (sjis)
        filter_.SetText(*sjis);
    else
        filter_.SetUnmatchable();
    if (wasActive && Active()) {
        ShowMatches(!dirty_ && filter_.Narrows(previous));
        return;
    }
    if (Active()) {
        KeepListedRows();
        ShowMatches();
    } else if (wasActive) {
        ShowAllKeptRows();
    }
}

// Every row a fill appends has the person picture, image 0.
void CFilteredListView::KeepListedRows() {
    const int count = shown_.RowCount();
    rows_.assign(static_cast<std::size_t>(std::max(count, 0)), Row());
    for (int r = 0; r < count; ++r) {
        Row& row = rows_[static_cast<std::size_t>(r)];
        row.text[0] = shown_.RowText(r, 0);
        row.text[1] = shown_.RowText(r, 1);
        row.data = shown_.RowData(r);
        row.participant = shown_.RowParticipant(r);
    }
    dirty_ = false;
}

void CFilteredListView::ShowAllKeptRows() {
    shown_.SetRedraw(false);
    shown_.DeleteAllRows();
    for (const Row& row : rows_) {
        const int r = shown_.AppendRow(row.text[0], row.image);
        if (r < 0) continue;
        shown_.SetRowText(r, 1, row.text[1]);
        shown_.SetRowData(r, row.data);
        shown_.SetRowParticipant(r, row.participant);
    }
    shown_.SetRedraw(true);
    rows_.clear();
    shownRow_.clear();
    dirty_ = false;
    Shown();
}

int CFilteredListView::ListedCount() const {
    return Active() ? static_cast<int>(rows_.size()) : shown_.RowCount();
}

// A lookup by position may cost log n and a cache miss at each step (the
// server's table is a tree), so a pass over rows that are more than a small
// part of the table walks it once in order instead. The texts are valid for
// that pass only: the next change of the table may move or free them.
CFilteredListView::ParticipantTexts CFilteredListView::TakeTexts(std::size_t rowsToMatch) const {
    ParticipantTexts texts;
    const std::size_t count = participants_.Count();
    if (rowsToMatch < count / 8) return texts;
    texts.names.resize(count);
    texts.places.resize(count);
    participants_.ForEach([&](std::size_t i, const std::string& name, const std::string& place) {
        texts.names[i] = &name;
        texts.places[i] = &place;
    });
    return texts;
}

bool CFilteredListView::RowMatches(const Row& row, const ParticipantTexts& texts) {
    const int p = row.participant;
    if (p >= 0 && static_cast<std::size_t>(p) < participants_.Count()) {
        const auto i = static_cast<std::size_t>(p);
        if (i < texts.names.size())
            return filter_.Matches(keys_.KeyFor(i, *texts.names[i], *texts.places[i]));
        return filter_.Matches(keys_.KeyFor(i, participants_.NameAt(i), participants_.PlaceAt(i)));
    }
    return filter_.Matches(row.text[0], row.text[1]);
}

void CFilteredListView::ShowMatches(bool amongShown) {
    dirty_ = false;
    std::vector<int> wasShown;
    if (amongShown) wasShown.swap(shownRow_);
    shownRow_.assign(rows_.size(), -1);
    const ParticipantTexts texts = TakeTexts(
        amongShown ? static_cast<std::size_t>(std::max(shown_.RowCount(), 0)) : rows_.size());
    shown_.SetRedraw(false);
    shown_.DeleteAllRows();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        if (amongShown && (i >= wasShown.size() || wasShown[i] < 0)) continue;
        if (!RowMatches(row, texts)) continue;
        const int r = shown_.AppendRow(row.text[0], row.image);
        if (r < 0) continue;
        shown_.SetRowText(r, 1, row.text[1]);
        shown_.SetRowData(r, row.data);
        shown_.SetRowParticipant(r, row.participant);
        shownRow_[i] = r;
    }
    shown_.SetRedraw(true);
    Shown();
}

void CFilteredListView::Changed() {
    if (batch_)
        dirty_ = true;
    else
        ShowMatches();
}

int CFilteredListView::RowCount() const {
    return Active() ? static_cast<int>(rows_.size()) : shown_.RowCount();
}

void CFilteredListView::DeleteAllRows() {
    if (!Active()) {
        shown_.DeleteAllRows();
        return;
    }
    rows_.clear();
    Changed();
}

int CFilteredListView::AppendRow(const std::string& column0, int image) {
    if (!Active()) return shown_.AppendRow(column0, image);
    Row row;
    row.text[0] = column0;
    row.image = image;
    rows_.push_back(std::move(row));
    Changed();
    return static_cast<int>(rows_.size()) - 1;
}

void CFilteredListView::SetRowText(int row, int column, const std::string& text) {
    if (!Active()) {
        shown_.SetRowText(row, column, text);
        return;
    }
    if (!Valid(row) || column < 0 || column > 1) return;
    Row& kept = rows_[static_cast<std::size_t>(row)];
    kept.text[column] = text;
    if (batch_) {
        dirty_ = true;
        return;
    }
    // A place changed outside a fill (the server rewrites one participant's
    // rows): only a row that appears or disappears needs the whole list.
    const auto i = static_cast<std::size_t>(row);
    const bool was = i < shownRow_.size() && shownRow_[i] >= 0;
    if (was != RowMatches(kept)) {
        ShowMatches();
    } else if (was) {
        shown_.SetRowText(shownRow_[i], column, text);
    }
}

std::string CFilteredListView::RowText(int row, int column) const {
    if (!Active()) return shown_.RowText(row, column);
    if (!Valid(row) || column < 0 || column > 1) return {};
    return rows_[static_cast<std::size_t>(row)].text[column];
}

void CFilteredListView::SetRowData(int row, std::uintptr_t data) {
    if (!Active()) {
        shown_.SetRowData(row, data);
        return;
    }
    if (!Valid(row)) return;
    rows_[static_cast<std::size_t>(row)].data = data;
    Changed();
}

std::uintptr_t CFilteredListView::RowData(int row) const {
    if (!Active()) return shown_.RowData(row);
    return Valid(row) ? rows_[static_cast<std::size_t>(row)].data : 0;
}

void CFilteredListView::SetRowParticipant(int row, int index) {
    if (!Active()) {
        shown_.SetRowParticipant(row, index);
        return;
    }
    if (!Valid(row)) return;
    rows_[static_cast<std::size_t>(row)].participant = index;
    Changed();
}

int CFilteredListView::RowParticipant(int row) const {
    if (!Active()) return shown_.RowParticipant(row);
    return Valid(row) ? rows_[static_cast<std::size_t>(row)].participant : -1;
}

void CFilteredListView::SortRows(const std::function<int(int, int)>& compare) {
    if (!Active()) {
        shown_.SortRows(compare);
        return;
    }
    std::vector<int> order(rows_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (int i : order) sorted.push_back(std::move(rows_[static_cast<std::size_t>(i)]));
    rows_ = std::move(sorted);
    Changed();
}

void CFilteredListView::SetRedraw(bool on) {
    if (!Active()) {
        shown_.SetRedraw(on);
        if (on) Shown();
        return;
    }
    batch_ = !on;
    if (on && dirty_) ShowMatches();
}

// The participant list with a filter in front of it.
//
// Fills and sorts go through this object exactly as they would go to the
// list itself. While the filter is empty every call is passed straight on
// and the list behaves as it always did. With a filter, this object keeps
// every row the fill produced (that is what the selected organisation lists)
// and the list shows the matching ones, in the same order, with the same
// texts, item data and participant indices. No keystroke needs a new fill:
// the first takes the rows the list holds, the others match the kept rows
// again, and emptying the field gives the list the kept rows back.
//
// Callers hold the host's view lock around every call, as for the list.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "name_filter.h"
#include "org_tree.h"

class CFilteredListView : public IListView {
public:
    // `participants` (or `names` and `places`) are the host's participant
    // snapshot (the row participant indices point into them).
    CFilteredListView(IListView& shown, const IParticipantRows& participants);
    CFilteredListView(IListView& shown, const std::vector<std::string>& names,
                      const std::vector<std::string>& places);

    // The filter text in Shift-JIS; none for text Shift-JIS cannot carry,
    // which nothing matches. Shows the matching rows at once.
    void SetFilter(const std::optional<std::string>& sjis);
    bool Active() const { return !m_filter.Empty(); }

    // Rows the selected organisation lists, and rows shown.
    int ListedCount() const;
    int ShownCount() const { return m_shown.RowCount(); }
    // Runs whenever the shown rows may have changed.
    void SetOnShown(std::function<void()> onShown) { m_onShown = std::move(onShown); }

    int RowCount() const override;
    void DeleteAllRows() override;
    int AppendRow(const std::string& column0, int image) override;
    void SetRowText(int row, int column, const std::string& text) override;
    std::string RowText(int row, int column) const override;
    void SetRowData(int row, std::uintptr_t data) override;
    std::uintptr_t RowData(int row) const override;
    void SetRowParticipant(int row, int index) override;
    int RowParticipant(int row) const override;
    void SortRows(const std::function<int(int, int)>& compare) override;
    void SetRedraw(bool on) override;

private:
    struct Row {
        std::array<std::string, 2> text;
        int image = 0;
        std::uintptr_t data = 0;
        int participant = -1;
    };
    bool Valid(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
    // Texts of the participants by position, taken in one walk for a pass
    // over many rows; empty when the rows look them up one by one.
    struct ParticipantTexts {
        std::vector<const std::string*> names;
        std::vector<const std::string*> places;
    };
    ParticipantTexts TakeTexts(std::size_t rowsToMatch) const;
    bool RowMatches(const Row& row, const ParticipantTexts& texts = {});
    // The list shows the kept rows that match; with `amongShown`, only rows
    // shown now are looked at (the filter narrowed).
    void ShowMatches(bool amongShown = false);
    // Passing through begins or ends: the rows move between list and keeper.
    void KeepListedRows();
    void ShowAllKeptRows();
    // A kept row changed: show it now, or at the end of the batch.
    void Changed();
    void Shown() const {
        if (m_onShown) m_onShown();
    }

    IListView& m_shown;
    std::unique_ptr<CVectorRows> m_ownRows;  // for the vectors' constructor
    const IParticipantRows& m_participants;
    std::function<void()> m_onShown;
    NameFilter m_filter;
    FilterKeyCache m_keys;
    std::vector<Row> m_rows;
    std::vector<int> m_shownRow;  // by kept row: its row in the list, or -1
    bool m_batch = false;
    bool m_dirty = false;
};

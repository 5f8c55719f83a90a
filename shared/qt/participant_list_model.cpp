/*
 * A Qt table model for a two-column list whose rows keep their texts as raw Shift-JIS bytes, next
 * to an image index, an opaque data word and a participant index. Texts become QStrings only
 * inside data(), when a view asks for a cell. Outside a batch each change sends its own insert,
 * data or layout signals. Between BeginBatch and EndBatch they stay silent, and the outermost
 * EndBatch sends one model reset instead. Sort reorders the rows through a permutation and moves
 * persistent indexes with their rows.
 */
#include "participant_list_model.h"

#include <algorithm>
#include <numeric>

#include "sjis_widgets.h"

CParticipantListModel::CParticipantListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CParticipantListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: any valid parent has no rows, so views never look for children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CParticipantListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant CParticipantListModel::data(const QModelIndex& index, int role) const {
    // Rows out of range and any column past 1 give an empty variant before the two-element text
    // array is indexed.
    if (!index.isValid() || !Valid(index.row()) || index.column() > 1) return QVariant();
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) return QStringFromSjis(row.text[index.column()]);
    // A tooltip label would guess rich text from a plain string.
    if (role == Qt::ToolTipRole) return RichTextShowing(QStringFromSjis(row.text[index.column()]));
    // Only column 0 shows a picture; -1 or an index past the images given to SetImages shows none.
    if (role == Qt::DecorationRole && index.column() == 0 && row.image >= 0 &&
        row.image < static_cast<int>(m_images.size()))
        return m_images[static_cast<std::size_t>(row.image)];
    return QVariant();
}

QVariant CParticipantListModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    if (section == 0) return QStringLiteral("名前");
    if (section == 1) return QStringLiteral("所在");
    return QVariant();
}

void CParticipantListModel::BeginBatch() {
    // Batches nest by depth, and only the step from 0 to 1 begins a reset. For Begin, Begin, End,
    // End, the reset begins at the first call and ends at the last.
    if (m_batchDepth++ == 0) beginResetModel();
}

void CParticipantListModel::EndBatch() {
    // An EndBatch with no batch open does nothing, so it never ends a reset that was not begun.
    if (m_batchDepth > 0 && --m_batchDepth == 0) endResetModel();
}

void CParticipantListModel::Clear() {
    // An empty list needs no reset.
    if (m_rows.empty()) return;
    // BeginBatch already opened a reset, so the rows are only dropped here, and the final EndBatch
    // reports the change.
    if (InBatch()) {
        m_rows.clear();
        return;
    }
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int CParticipantListModel::Append(const std::string& column0, int image) {
    // The new row's number is the old row count: with 3 rows, the new one is row 3. Column 1
    // starts empty until SetText.
    const int row = static_cast<int>(m_rows.size());
    if (!InBatch()) beginInsertRows(QModelIndex(), row, row);
    Row r;
    r.text[0] = column0;
    r.image = image;
    m_rows.push_back(std::move(r));
    if (!InBatch()) endInsertRows();
    return row;
}

void CParticipantListModel::SetText(int row, int column, const std::string& text) {
    if (!Valid(row) || column < 0 || column > 1) return;
    m_rows[static_cast<std::size_t>(row)].text[column] = text;
    if (!InBatch()) emit dataChanged(index(row, column), index(row, column));
}

const std::string& CParticipantListModel::Text(int row, int column) const {
    // A static empty string gives invalid rows and columns a reference that stays valid after the
    // call.
    static const std::string kEmpty;
    if (!Valid(row) || column < 0 || column > 1) return kEmpty;
    return m_rows[static_cast<std::size_t>(row)].text[column];
}

void CParticipantListModel::SetData(int row, std::uintptr_t data) {
    if (Valid(row)) m_rows[static_cast<std::size_t>(row)].data = data;
}

std::uintptr_t CParticipantListModel::Data(int row) const {
    // An invalid row reads as 0, the same as a row whose data was never set.
    return Valid(row) ? m_rows[static_cast<std::size_t>(row)].data : 0;
}

void CParticipantListModel::SetParticipant(int row, int index) {
    if (Valid(row)) m_rows[static_cast<std::size_t>(row)].participant = index;
}

int CParticipantListModel::Participant(int row) const {
    // An invalid row reads as -1, the same as a row with no participant set.
    return Valid(row) ? m_rows[static_cast<std::size_t>(row)].participant : -1;
}

// compare gets two current row numbers and returns a negative value when the first belongs first.
// The stable sort keeps equal rows in their present order.
void CParticipantListModel::Sort(const std::function<int(int, int)>& compare) {
    const int n = static_cast<int>(m_rows.size());
    if (n < 2) return;
    std::vector<int> order(static_cast<std::size_t>(n));
    // The permutation is computed on row numbers before any row moves, so compare always sees the
    // unsorted rows. For rows A, B, C and order 2, 0, 1, the result is C, A, B, and newRowOf gives
    // 1, 2, 0.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });

    // Inside a batch the final reset replaces the layout signals.
    if (!InBatch()) emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newRowOf(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        sorted.push_back(
            std::move(m_rows[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]));
        newRowOf[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = i;
    }
    m_rows = std::move(sorted);
    if (!InBatch()) {
        // The selected row stays selected where it went.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& idx : before)
            after.append(index(newRowOf[static_cast<std::size_t>(idx.row())], idx.column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

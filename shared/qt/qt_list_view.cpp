/*
 * Gives the tree functions' list interface to a QTreeView through a CParticipantListModel. Every
 * row call is passed on to the model. The widget is set up as a flat, read-only report with single
 * whole-row selection. SetRedraw maps onto the model's batch.
 */
#include "qt_list_view.h"

#include <QHeaderView>

CQtListView::CQtListView(QTreeView* widget)
    : m_widget(widget), m_model(new CParticipantListModel(widget)) {
    m_widget->setModel(m_model);
    m_widget->setRootIsDecorated(false);
    m_widget->setItemsExpandable(false);
    m_widget->setUniformRowHeights(true);
    m_widget->setAllColumnsShowFocus(true);
    m_widget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view never sorts on its own; the order comes only from SortRows with the caller's
    // comparison, and header clicks just report the column.
    m_widget->setSortingEnabled(false);
    m_widget->header()->setSectionsClickable(true);
    m_widget->header()->setStretchLastSection(true);
    m_widget->setIconSize(QSize(kImageSize, kImageSize));
}

void CQtListView::SetImages(const CImageList& images) {
    std::vector<QIcon> icons;
    icons.reserve(static_cast<std::size_t>(images.Count()));
    for (int i = 0; i < images.Count(); ++i) icons.push_back(images.Icon(i));
    m_model->SetImages(std::move(icons));
}

int CQtListView::SelectedRow() const {
    const QItemSelectionModel* selection = m_widget->selectionModel();
    if (!selection) return -1;
    const QModelIndexList rows = selection->selectedRows();
    // The lowest selected row number wins. It stays -1 when nothing is selected or there is no
    // selection model.
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first) first = index.row();
    return first;
}

void CQtListView::SelectRow(int row) {
    // Any row out of range, -1 included, clears the selection instead.
    if (row < 0 || row >= m_model->rowCount()) {
        m_widget->clearSelection();
        return;
    }
    // With whole-row selection, making column 0 current selects the whole row.
    m_widget->setCurrentIndex(m_model->index(row, 0));
}

int CQtListView::RowCount() const { return m_model->rowCount(); }
void CQtListView::DeleteAllRows() { m_model->Clear(); }

int CQtListView::AppendRow(const std::string& column0, int image) {
    return m_model->Append(column0, image);
}

void CQtListView::SetRowText(int row, int column, const std::string& text) {
    m_model->SetText(row, column, text);
}

// Returns a copy, not the model's reference.
std::string CQtListView::RowText(int row, int column) const { return m_model->Text(row, column); }
void CQtListView::SetRowData(int row, std::uintptr_t data) { m_model->SetData(row, data); }
std::uintptr_t CQtListView::RowData(int row) const { return m_model->Data(row); }
void CQtListView::SetRowParticipant(int row, int index) { m_model->SetParticipant(row, index); }
int CQtListView::RowParticipant(int row) const { return m_model->Participant(row); }

void CQtListView::SortRows(const std::function<int(int, int)>& compare) { m_model->Sort(compare); }

void CQtListView::SetRedraw(bool on) {
    // A repeated call with the same state is ignored, so each off and on pair opens and closes
    // exactly one batch level. For example, off, off, on ends the batch.
    if (on == !m_redrawOff) return;
    m_redrawOff = !on;
    if (on)
        m_model->EndBatch();
    else
        m_model->BeginBatch();
}

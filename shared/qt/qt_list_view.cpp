#include "qt_list_view.h"

#include <QHeaderView>

CQtListView::CQtListView(QTreeView* widget)
    : widget_(widget), model_(new CParticipantListModel(widget)) {
    widget_->setModel(model_);
    widget_->setRootIsDecorated(false);
    widget_->setItemsExpandable(false);
    widget_->setUniformRowHeights(true);
    widget_->setAllColumnsShowFocus(true);
    widget_->setSelectionMode(QAbstractItemView::SingleSelection);
    widget_->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget_->setSortingEnabled(false);
    widget_->header()->setSectionsClickable(true);
    widget_->header()->setStretchLastSection(true);
    widget_->setIconSize(QSize(kImageSize, kImageSize));
}

void CQtListView::SetImages(const CImageList& images) {
    std::vector<QIcon> icons;
    icons.reserve(static_cast<std::size_t>(images.Count()));
    for (int i = 0; i < images.Count(); ++i) icons.push_back(images.Icon(i));
    model_->SetImages(std::move(icons));
}

int CQtListView::SelectedRow() const {
    const QItemSelectionModel* selection = widget_->selectionModel();
    if (!selection) return -1;
    const QModelIndexList rows = selection->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first) first = index.row();
    return first;
}

void CQtListView::SelectRow(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        widget_->clearSelection();
        return;
    }
    widget_->setCurrentIndex(model_->index(row, 0));
}

int CQtListView::RowCount() const { return model_->rowCount(); }
void CQtListView::DeleteAllRows() { model_->Clear(); }

int CQtListView::AppendRow(const std::string& column0, int image) {
    return model_->Append(column0, image);
}

void CQtListView::SetRowText(int row, int column, const std::string& text) {
    model_->SetText(row, column, text);
}

std::string CQtListView::RowText(int row, int column) const { return model_->Text(row, column); }
void CQtListView::SetRowData(int row, std::uintptr_t data) { model_->SetData(row, data); }
std::uintptr_t CQtListView::RowData(int row) const { return model_->Data(row); }
void CQtListView::SetRowParticipant(int row, int index) { model_->SetParticipant(row, index); }
int CQtListView::RowParticipant(int row) const { return model_->Participant(row); }

void CQtListView::SortRows(const std::function<int(int, int)>& compare) { model_->Sort(compare); }

void CQtListView::SetRedraw(bool on) {
    if (on == !redrawOff_) return;
    redrawOff_ = !on;
    if (on)
        model_->EndBatch();
    else
        model_->BeginBatch();
}

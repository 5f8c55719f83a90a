// The tree functions' view of the participant list: a QTreeView in the shape
// of a two-column report list ("名前", "所在") over CParticipantListModel.
// SetRedraw(false) ... SetRedraw(true) is one batch: the view is reset once.
#pragma once

#include <QTreeView>

#include "image_lists.h"
#include "org_tree.h"
#include "participant_list_model.h"

class CQtListView : public IListView {
public:
    // Sets the model on `widget`; the model lives as long as the widget.
    explicit CQtListView(QTreeView* widget);

    QTreeView* Widget() const { return m_widget; }
    CParticipantListModel* Model() const { return m_model; }
    // The person images; row image i is image i of the list.
    void SetImages(const CImageList& images);

    // The first selected row, or -1.
    int SelectedRow() const;
    void SelectRow(int row);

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
    QTreeView* m_widget;
    CParticipantListModel* m_model;
    bool m_redrawOff = false;
};

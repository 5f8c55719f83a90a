// The rows of the participant list: name and place, the person picture, the
// row's item data and the table index of the participant it shows.
//
// Texts are kept as the exact Shift-JIS bytes and converted only for the
// rows the view actually draws. Between BeginBatch and EndBatch (the list's
// redraw switched off) changes emit no per-row signals; the view is reset
// once at the end, so filling ten thousand rows does no per-row view work.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CParticipantListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CParticipantListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetImages(std::vector<QIcon> images) { m_images = std::move(images); }

    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return m_batchDepth > 0; }

    void Clear();
    int Append(const std::string& column0, int image);
    void SetText(int row, int column, const std::string& text);
    const std::string& Text(int row, int column) const;
    void SetData(int row, std::uintptr_t data);
    std::uintptr_t Data(int row) const;
    void SetParticipant(int row, int index);
    int Participant(int row) const;
    void Sort(const std::function<int(int, int)>& compare);

private:
    struct Row {
        std::string text[2];
        int image = -1;
        std::uintptr_t data = 0;
        int participant = -1;
    };
    bool Valid(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }

    std::vector<Row> m_rows;
    std::vector<QIcon> m_images;
    int m_batchDepth = 0;
};

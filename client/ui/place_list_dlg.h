// "所在の編集": edits the ordinary places (rename, insert, delete, reorder).
// The caller sets m_places, runs exec() and, on Accepted, reads m_places.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "dialog_messages.h"

class QListWidget;
class QLineEdit;
class QPushButton;

class CPlaceListDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPlaceListDlg(QWidget* parent = nullptr);

    std::vector<std::string> m_places;  // Shift-JIS, handed in and back on OK

    // Where the dialog tells the user what it refused.
    CMessageBox& MessageBoxes() { return m_messageBox; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    int SelectedRow() const;  // -1 when nothing is selected
    void SelectRow(int row);
    void SyncEditBox();
    void UpdateButtons();
    void OnEditTextChanged(const QString& text);
    void MoveSelected(int step);
    void OnInsert();
    void OnDelete();

    QListWidget* m_list = nullptr;          // 1008
    QLineEdit* m_edit = nullptr;            // 1001
    QPushButton* m_upButton = nullptr;      // 1000
    QPushButton* m_downButton = nullptr;    // 1010
    QPushButton* m_insertButton = nullptr;  // 1011
    QPushButton* m_deleteButton = nullptr;  // 1012
    QString m_editText;                     // text of the selected place, as typed
    bool m_syncing = false;
    CMessageBox m_messageBox;
    bool m_opened = false;
};

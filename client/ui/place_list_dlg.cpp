/*
 * Edits a list of Shift-JIS places held in m_places. The list widget shows each place as decoded
 * text, the line edit follows the selected row, and the buttons move, insert and delete rows. The
 * list is filled on the first show only, so m_places must be set before the dialog is shown.
 * Typing writes straight into the selected row. OK encodes every row again, keeping the handed-in
 * bytes of rows whose text is unchanged, and stops at the first refused row with that row
 * selected.
 */
#include "place_list_dlg.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "dialog_builder.h"
#include "place_text_check.h"
#include "sjis_widgets.h"

namespace {

// Fixed texts of this dialog (UTF-8).
const QString NEW_PLACE = QStringLiteral("新しい所在");
const QString ONE_PLACE_NEEDED = QStringLiteral("所在は最低一つ必要です。");

// Each entry carries the bytes it was handed in with and the text they were
// shown as, so that an entry the user did not touch goes back byte for byte.
constexpr int ORIGINAL_BYTES_ROLE = Qt::UserRole;
constexpr int ORIGINAL_TEXT_ROLE = Qt::UserRole + 1;

using K = ControlKind;
// The constructor finds its controls by the object names given here, so a name changed in this
// table must be changed there too.
constexpr ControlSpec kControls[] = {
    {0, K::Label, "placeListLabel", "所在の一覧", 7, 7, 120, 9},
    {1008, K::List, "placeList", nullptr, 7, 17, 120, 104},
    {1001, K::Edit, "placeEdit", nullptr, 7, 127, 120, 12},
    {1000, K::Button, "upButton", "上へ", 135, 17, 50, 14},
    {1010, K::Button, "downButton", "下へ", 135, 35, 50, 14},
    {1011, K::Button, "insertButton", "挿入", 135, 53, 50, 14},
    {1012, K::Button, "deleteButton", "削除", 135, 71, 50, 14},
    {1, K::DefaultButton, "okButton", "OK", 135, 107, 50, 14},
    {2, K::Button, "cancelButton", "ｷｬﾝｾﾙ", 135, 125, 50, 14},
};

}  // namespace

CPlaceListDlg::CPlaceListDlg(QWidget* parent) : QDialog(parent) {
    BuildDialog(*this, {"所在の編集", 192, 150, kControls});
    m_list = BuiltControl<QListWidget>(*this, "placeList");
    m_edit = BuiltControl<QLineEdit>(*this, "placeEdit");
    m_upButton = BuiltControl<QPushButton>(*this, "upButton");
    m_downButton = BuiltControl<QPushButton>(*this, "downButton");
    m_insertButton = BuiltControl<QPushButton>(*this, "insertButton");
    m_deleteButton = BuiltControl<QPushButton>(*this, "deleteButton");
    auto* ok = BuiltControl<QPushButton>(*this, "okButton");
    auto* cancel = BuiltControl<QPushButton>(*this, "cancelButton");

    connect(m_list, &QListWidget::itemSelectionChanged, this, &CPlaceListDlg::SyncEditBox);
    connect(m_edit, &QLineEdit::textChanged, this, &CPlaceListDlg::OnEditTextChanged);
    connect(m_upButton, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(m_downButton, &QPushButton::clicked, this, [this] { MoveSelected(+1); });
    connect(m_insertButton, &QPushButton::clicked, this, &CPlaceListDlg::OnInsert);
    connect(m_deleteButton, &QPushButton::clicked, this, &CPlaceListDlg::OnDelete);
    connect(ok, &QPushButton::clicked, this, &CPlaceListDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CPlaceListDlg::reject);
}

void CPlaceListDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show, and FillList appends without clearing, so without this flag a
    // second show would list every place twice.
    if (m_opened) return;
    m_opened = true;
    FillList();
}

void CPlaceListDlg::FillList() {
    for (const std::string& place : m_places) {
        const QString text = QStringFromSjis(place);
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(ORIGINAL_BYTES_ROLE, QByteArray::fromStdString(place));
        item->setData(ORIGINAL_TEXT_ROLE, text);
    }
    UpdateButtons();
    // On an empty list this selects nothing and the edit box stays empty.
    SelectRow(0);
}

int CPlaceListDlg::SelectedRow() const {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.front());
}

void CPlaceListDlg::SelectRow(int row) {
    if (row < 0 || row >= m_list->count()) return;
    m_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    SyncEditBox();
}

void CPlaceListDlg::SyncEditBox() {
    const int row = SelectedRow();
    if (row < 0) return;
    m_editText = m_list->item(row)->text();
    // setText emits textChanged, and the flag stops OnEditTextChanged from treating that as
    // typing.
    m_syncing = true;
    m_edit->setText(m_editText);
    m_syncing = false;
    UpdateButtons();
}

void CPlaceListDlg::UpdateButtons() {
    const int row = SelectedRow();
    const int count = m_list->count();
    m_upButton->setEnabled(row > 0);
    m_downButton->setEnabled(row < count - 1);
    // OnDelete checks the same limit again and says why, because it can be reached while this
    // button is disabled.
    m_deleteButton->setEnabled(count > 1);
}

// Typing renames the selected place as the user goes; an empty text makes
// an empty place for now, which OK refuses.
void CPlaceListDlg::OnEditTextChanged(const QString& text) {
    // Without this check, loading a row's text into the box would be handled as if the user had
    // typed it.
    if (m_syncing) return;
    m_editText = text;
    const int row = SelectedRow();
    if (row >= 0) m_list->item(row)->setText(m_editText);
}

void CPlaceListDlg::MoveSelected(int step) {
    const int row = SelectedRow();
    // For example, with the row at index 2 and step -1 the target is 1: the item is taken out and
    // put back at 1, then selected. At either end the target falls outside the list and nothing
    // moves.
    const int target = row + step;
    if (row >= 0 && target >= 0 && target < m_list->count()) {
        QListWidgetItem* item = m_list->takeItem(row);
        m_list->insertItem(target, item);
        SelectRow(target);
    }
    UpdateButtons();
}

void CPlaceListDlg::OnInsert() {
    int row = SelectedRow();
    // An empty list has nothing to select: the new place starts it.
    if (m_list->count() == 0) row = 0;
    // The new place goes above the selected row, so the row that was selected moves down by one.
    // In a list that is not empty but has no selection, nothing is inserted.
    if (row >= 0) {
        m_list->insertItem(row, NEW_PLACE);
        SelectRow(row);
    }
    UpdateButtons();
}

void CPlaceListDlg::OnDelete() {
    if (m_list->count() < 2) {
        TellUser(m_messageBox, this, QMessageBox::Information, ONE_PLACE_NEEDED);
        return;
    }
    const int row = SelectedRow();
    if (row >= 0) {
        delete m_list->takeItem(row);
        // The row below moves up into the same index and is selected. Deleting the last row
        // selects the new last row: with 3 rows, deleting row 2 leaves 2 rows and selects row 1.
        SelectRow(row < m_list->count() ? row : m_list->count() - 1);
    }
    UpdateButtons();
}

void CPlaceListDlg::accept() {
    std::vector<std::string> places;
    places.reserve(static_cast<std::size_t>(m_list->count()));
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        std::optional<std::string> sjis;
        // New rows carry no role data, and edited rows no longer match their shown text, so only
        // untouched rows keep their original bytes. All other rows are encoded, and an empty
        // optional from that step counts as a refusal.
        if (item->data(ORIGINAL_BYTES_ROLE).isValid() &&
            item->text() == item->data(ORIGINAL_TEXT_ROLE).toString()) {
            sjis = item->data(ORIGINAL_BYTES_ROLE).toByteArray().toStdString();
        } else {
            sjis = SjisOrRefuse(item->text(), this, m_messageBox);
        }
        // An empty place, or one the settings would lose, is not kept either.
        if (!sjis || !AcceptablePlace(*sjis, this, nullptr, m_messageBox)) {
            // Show the user the place that was refused.
            SelectRow(row);
            // AcceptablePlace is given no edit box, so focus and selection are set here, after
            // SelectRow has loaded the refused row's text, for both kinds of refusal.
            m_edit->setFocus();
            m_edit->selectAll();
            return;
        }
        places.push_back(std::move(*sjis));
    }
    // m_places is replaced only once every row has passed; a refusal leaves it as it was handed
    // in.
    m_places = std::move(places);
    QDialog::accept();
}

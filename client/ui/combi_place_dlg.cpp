#include "combi_place_dlg.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "dialog_builder.h"
#include "place_text_check.h"
#include "sjis.h"
#include "sjis_widgets.h"

namespace {

using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {0, K::GroupBox, "separatorGroup", "区切り文字", 114, 48, 99, 30},
    {0, K::GroupBox, "combinationGroup", "組み合わせ所在", 7, 118, 206, 30},
    {1024, K::List, "placeList", nullptr, 7, 7, 100, 106},
    {1000, K::Button, "addButton", "追加", 114, 7, 50, 14},
    {1026, K::Button, "clearButton", "ｸﾘｱ", 114, 25, 50, 14},
    {1028, K::Edit, "separatorEdit", nullptr, 121, 60, 40, 12},
    {1029, K::Edit, "combinationEdit", nullptr, 14, 130, 192, 12},
    {1, K::DefaultButton, "okButton", "OK", 50, 152, 50, 14},
    {2, K::Button, "cancelButton", "ｷｬﾝｾﾙ", 120, 152, 50, 14},
};

// The box shows the Shift-JIS text converted, so a box position (UTF-16
// units) and a byte offset of the text meet only at character boundaries.
// Both directions go through the conversion of a prefix, which stays right
// even for damaged bytes shown as U+FFFD.
qsizetype PositionOfByte(const std::string& sjis, std::size_t offset) {
    return QStringFromSjis(std::string_view(sjis).substr(0, offset)).size();
}

std::size_t ByteOfPosition(const std::string& sjis, qsizetype position) {
    std::size_t offset = 0;
    while (offset < sjis.size() && PositionOfByte(sjis, offset) < position) {
        const bool pair =
            IsLeadByte(static_cast<unsigned char>(sjis[offset])) && offset + 1 < sjis.size();
        offset += pair ? 2 : 1;
    }
    return offset;
}

}  // namespace

CCombiPlaceDlg::CCombiPlaceDlg(QWidget* parent) : QDialog(parent) {
    BuildDialog(*this, {"組み合わせ所在の編集", 220, 172, kControls});
    m_list = BuiltControl<QListWidget>(*this, "placeList");
    m_separatorEdit = BuiltControl<QLineEdit>(*this, "separatorEdit");
    m_combinationEdit = BuiltControl<QLineEdit>(*this, "combinationEdit");
    m_combinationEdit->installEventFilter(this);
    auto* add = BuiltControl<QPushButton>(*this, "addButton");
    auto* clear = BuiltControl<QPushButton>(*this, "clearButton");
    auto* ok = BuiltControl<QPushButton>(*this, "okButton");
    auto* cancel = BuiltControl<QPushButton>(*this, "cancelButton");

    connect(add, &QPushButton::clicked, this, &CCombiPlaceDlg::OnAdd);
    connect(clear, &QPushButton::clicked, this, &CCombiPlaceDlg::OnClear);
    connect(ok, &QPushButton::clicked, this, &CCombiPlaceDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCombiPlaceDlg::reject);
}

void CCombiPlaceDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_opened) return;
    m_opened = true;
    for (const std::string& place : m_places) m_list->addItem(QStringFromSjis(place));
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    PutData();
    SetCaretAtByte(m_combination.size());
}

// A line edit drops its selection when it loses the focus, which it does as
// soon as the user picks a place or presses "追加"; the selection is kept
// here so that "追加" still replaces what the user had selected.
bool CCombiPlaceDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_combinationEdit) {
        if (event->type() == QEvent::FocusOut) {
            m_savedSelection = CombinationSelection();
        } else if (event->type() == QEvent::FocusIn) {
            m_savedSelection.reset();
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::pair<qsizetype, qsizetype> CCombiPlaceDlg::CombinationSelection() const {
    if (m_combinationEdit->hasSelectedText())
        return {m_combinationEdit->selectionStart(), m_combinationEdit->selectionEnd()};
    const qsizetype caret = m_combinationEdit->cursorPosition();
    return {caret, caret};
}

void CCombiPlaceDlg::PutData() {
    m_shownSeparator = QStringFromSjis(m_separator);
    m_shownCombination = QStringFromSjis(m_combination);
    m_separatorEdit->setText(m_shownSeparator);
    m_combinationEdit->setText(m_shownCombination);
    m_savedSelection.reset();
}

bool CCombiPlaceDlg::TakeData() {
    return TakeSjisText(m_separatorEdit, m_shownSeparator, m_separator, m_messageBox) &&
           TakeSjisText(m_combinationEdit, m_shownCombination, m_combination, m_messageBox);
}

void CCombiPlaceDlg::OnAdd() {
    std::pair<qsizetype, qsizetype> selection = CombinationSelection();
    if (!m_combinationEdit->hasFocus() && !m_combinationEdit->hasSelectedText() && m_savedSelection)
        selection = *m_savedSelection;
    if (!TakeData()) return;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    const std::string& place = m_places.at(static_cast<std::size_t>(m_list->row(selected.front())));

    // The selection in bytes of the text, as the composition works on bytes.
    const std::size_t start =
        ByteOfPosition(m_combination, std::min(selection.first, selection.second));
    const std::size_t end =
        ByteOfPosition(m_combination, std::max(selection.first, selection.second));
    m_combination =
        m_combination.substr(0, start) + place + m_separator + m_combination.substr(end);

    m_shownCombination = QStringFromSjis(m_combination);
    m_combinationEdit->setText(m_shownCombination);
    m_savedSelection.reset();
    SetCaretAtByte(start + place.size() + m_separator.size());
}

void CCombiPlaceDlg::OnClear() {
    if (!TakeData()) return;
    m_combination.clear();
    PutData();
}

void CCombiPlaceDlg::SetCaretAtByte(std::size_t offset) {
    // Setting the caret scrolls it into view.
    m_combinationEdit->setCursorPosition(static_cast<int>(PositionOfByte(m_combination, offset)));
}

void CCombiPlaceDlg::accept() {
    if (!TakeData()) return;
    if (!AcceptablePlace(m_combination, this, m_combinationEdit, m_messageBox)) return;
    QDialog::accept();
}

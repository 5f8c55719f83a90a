#include "temp_place_dlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "place_text_check.h"
#include "shared/qt/dialog_builder.h"
#include "shared/qt/sjis_widgets.h"

namespace {

using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {0, K::Label, "tempPlaceLabel", "一時的な所在を入力します", 7, 7, 166, 9},
    {1001, K::Edit, "tempPlaceEdit", nullptr, 7, 18, 166, 12},
    {1, K::DefaultButton, "okButton", "OK", 30, 40, 50, 14},
    {2, K::Button, "cancelButton", "ｷｬﾝｾﾙ", 100, 40, 50, 14},
};

}  // namespace

CTempPlaceDlg::CTempPlaceDlg(QWidget* parent) : QDialog(parent) {
    BuildDialog(*this, {"一時的所在の入力", 180, 62, kControls});
    m_edit = BuiltControl<QLineEdit>(*this, "tempPlaceEdit");
    connect(BuiltControl<QPushButton>(*this, "okButton"), &QPushButton::clicked, this,
            &CTempPlaceDlg::accept);
    connect(BuiltControl<QPushButton>(*this, "cancelButton"), &QPushButton::clicked, this,
            &CTempPlaceDlg::reject);
}

void CTempPlaceDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_opened) return;
    m_opened = true;
    m_shownText = QStringFromSjis(m_tempText);
    m_edit->setText(m_shownText);
    m_edit->selectAll();
}

void CTempPlaceDlg::accept() {
    std::string text = m_tempText;
    if (!TakeSjisText(m_edit, m_shownText, text, m_messageBox)) return;
    if (!AcceptablePlace(text, this, m_edit, m_messageBox)) return;
    m_tempText = std::move(text);
    QDialog::accept();
}

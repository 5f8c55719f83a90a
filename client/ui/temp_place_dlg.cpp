/*
 * Edits a temporary place and an optional return time. The table-driven controls come from
 * BuildDialog, and the time field is added by hand. On the first show, showEvent splits m_tempText
 * into place and time, so m_tempText must hold the text before then. accept joins place and time
 * again, checks the result and only then overwrites m_tempText.
 */
#include "temp_place_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include "client_settings.h"
#include "dialog_builder.h"
#include "place_text_check.h"
#include "return_time.h"
#include "sjis_widgets.h"

namespace {

using K = ControlKind;
constexpr ControlSpec kControls[] = {
    {0, K::Label, "tempPlaceLabel", "一時的な所在を入力します", 7, 7, 166, 9},
    {1001, K::Edit, "tempPlaceEdit", nullptr, 7, 18, 166, 12},
    {0, K::CheckBox, "hasReturn", "戻り時刻(&R)", 7, 36, 70, 12},
    {1, K::DefaultButton, "okButton", "OK", 30, 56, 50, 14},
    {2, K::Button, "cancelButton", "ｷｬﾝｾﾙ", 100, 56, 50, 14},
};

}  // namespace

CTempPlaceDlg::CTempPlaceDlg(QWidget* parent) : QDialog(parent) {
    BuildDialog(*this, {"一時的所在の入力", 180, 78, kControls});
    m_edit = BuiltControl<QLineEdit>(*this, "tempPlaceEdit");
    m_hasReturn = BuiltControl<QCheckBox>(*this, "hasReturn");
    // The time field has no kind of its own in the table: made here, and put
    // between the check box and OK in the Tab order.
    m_returnTime = new QTimeEdit(this);
    m_returnTime->setObjectName(QStringLiteral("returnTime"));
    m_returnTime->setDisplayFormat(QStringLiteral("H:mm"));
    m_returnTime->setGeometry(DialogUnits(this).Rect(80, 35, 50, 13));
    // The time field stays disabled until the box is ticked; the toggled connection keeps the two
    // in step, including when showEvent sets the box.
    m_returnTime->setEnabled(false);
    auto* ok = BuiltControl<QPushButton>(*this, "okButton");
    QWidget::setTabOrder(m_hasReturn, m_returnTime);
    QWidget::setTabOrder(m_returnTime, ok);
    connect(m_hasReturn, &QCheckBox::toggled, m_returnTime, &QWidget::setEnabled);
    connect(ok, &QPushButton::clicked, this, &CTempPlaceDlg::accept);
    connect(BuiltControl<QPushButton>(*this, "cancelButton"), &QPushButton::clicked, this,
            &CTempPlaceDlg::reject);
}

void CTempPlaceDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show fills the fields; a later show keeps whatever they hold.
    if (m_opened) return;
    m_opened = true;
    const SplitReturnTime split = SplitPlaceReturnTime(m_tempText);
    m_shownPlace = split.place;
    m_hasReturn->setChecked(split.time.has_value());
    if (split.time) m_returnTime->setTime(QTime(split.time->hour, split.time->minute));
    // The shown text is kept so that accept can pass TakeSjisText what the edit started with.
    m_shownText = QStringFromSjis(m_shownPlace);
    m_edit->setText(m_shownText);
    m_edit->selectAll();
}

void CTempPlaceDlg::accept() {
    std::string text = m_shownPlace;
    if (!TakeSjisText(m_edit, m_shownText, text, m_messageBox)) return;
    // An empty place gets no return time, even when the box is ticked.
    if (m_hasReturn->isChecked() && !text.empty()) {
        const QTime time = m_returnTime->time();
        const auto withTime =
            PlaceWithReturnTime(text, {time.hour(), time.minute()}, kMaxStoredPlaceBytes);
        if (!withTime) {
            TellUser(m_messageBox, this, QMessageBox::Warning,
                     QStringLiteral("戻り時刻を付けると所在が%1バイトを超えます。"
                                    "所在を短くしてください。")
                         .arg(kMaxStoredPlaceBytes));
            m_edit->setFocus();
            m_edit->selectAll();
            return;
        }
        text = *withTime;
    }
    // The final text, return time included, is what gets checked; a refusal keeps the dialog open
    // and m_tempText unchanged.
    if (!AcceptablePlace(text, this, m_edit, m_messageBox)) return;
    m_tempText = std::move(text);
    QDialog::accept();
}

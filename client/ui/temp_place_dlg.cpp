#include "temp_place_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include "client_settings.h"
#include "place_text_check.h"
#include "return_time.h"
#include "shared/text_codec.h"

CTempPlaceDlg::CTempPlaceDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("一時的所在の入力"));
    const DialogUnits du(this);
    setFixedSize(du.Size(180, 78));

    auto* label = new QLabel(QStringLiteral("一時的な所在を入力します"), this);
    label->setGeometry(du.Rect(7, 7, 166, 9));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("id1001"));
    m_edit->setGeometry(du.Rect(7, 18, 166, 12));
    label->setBuddy(m_edit);
    m_hasReturn = new QCheckBox(QStringLiteral("戻り時刻(&R)"), this);
    m_hasReturn->setObjectName(QStringLiteral("hasReturn"));
    m_hasReturn->setGeometry(du.Rect(7, 36, 70, 12));
    m_returnTime = new QTimeEdit(this);
    m_returnTime->setObjectName(QStringLiteral("returnTime"));
    m_returnTime->setDisplayFormat(QStringLiteral("H:mm"));
    m_returnTime->setGeometry(du.Rect(80, 35, 50, 13));
    m_returnTime->setEnabled(false);
    connect(m_hasReturn, &QCheckBox::toggled, m_returnTime, &QWidget::setEnabled);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setGeometry(du.Rect(30, 56, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("id2"));
    cancel->setGeometry(du.Rect(100, 56, 50, 14));
    connect(ok, &QPushButton::clicked, this, &CTempPlaceDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CTempPlaceDlg::reject);
}

void CTempPlaceDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_opened) return;
    m_opened = true;
    const SplitReturnTime split = SplitPlaceReturnTime(m_tempText);
    m_shownPlace = split.place;
    m_hasReturn->setChecked(split.time.has_value());
    if (split.time) m_returnTime->setTime(QTime(split.time->hour, split.time->minute));
    m_shownText = QString::fromStdString(Utf8FromSjis(m_shownPlace));
    m_edit->setText(m_shownText);
    m_edit->selectAll();
}

void CTempPlaceDlg::accept() {
    std::string text = m_shownPlace;
    if (!TakeSjisText(m_edit, m_shownText, text, m_showMessage)) return;
    if (m_hasReturn->isChecked() && !text.empty()) {
        const QTime time = m_returnTime->time();
        const auto withTime =
            PlaceWithReturnTime(text, {time.hour(), time.minute()}, kMaxStoredPlaceBytes);
        if (!withTime) {
            m_showMessage(this, MessageKind::Warning,
                          QStringLiteral("戻り時刻を付けると所在が%1バイトを超えます。"
                                         "所在を短くしてください。")
                              .arg(kMaxStoredPlaceBytes));
            m_edit->setFocus();
            m_edit->selectAll();
            return;
        }
        text = *withTime;
    }
    if (!AcceptablePlace(text, this, m_edit, m_showMessage)) return;
    m_tempText = std::move(text);
    QDialog::accept();
}

#include "temp_place_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "place_text_check.h"
#include "shared/text_codec.h"

CTempPlaceDlg::CTempPlaceDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("一時的所在の入力"));
    const DialogUnits du(this);
    setFixedSize(du.Size(180, 62));

    auto* label = new QLabel(QStringLiteral("一時的な所在を入力します"), this);
    label->setGeometry(du.Rect(7, 7, 166, 9));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("id1001"));
    m_edit->setGeometry(du.Rect(7, 18, 166, 12));
    label->setBuddy(m_edit);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setGeometry(du.Rect(30, 40, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("id2"));
    cancel->setGeometry(du.Rect(100, 40, 50, 14));
    connect(ok, &QPushButton::clicked, this, &CTempPlaceDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CTempPlaceDlg::reject);
}

void CTempPlaceDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_opened) return;
    m_opened = true;
    m_shownText = QString::fromStdString(Utf8FromSjis(m_tempText));
    m_edit->setText(m_shownText);
    m_edit->selectAll();
}

void CTempPlaceDlg::accept() {
    std::string text = m_tempText;
    if (!TakeSjisText(m_edit, m_shownText, text, m_showMessage)) return;
    if (!AcceptablePlace(text, this, m_edit, m_showMessage)) return;
    m_tempText = std::move(text);
    QDialog::accept();
}

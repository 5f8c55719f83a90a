/*
 * Edits the automatic presence switch settings, starting from a PresenceValues. The constructor
 * fills the check box, spin box and two place edits from the values. On OK, accept reads the
 * widgets into a copy and checks each text, and only a copy that passes every check replaces
 * m_values. A refused OK therefore leaves m_values as it was and the dialog open.
 */
#include "presence_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "place_text_check.h"
#include "sjis_widgets.h"

CPresenceDlg::CPresenceDlg(const PresenceValues& values, const QString& unavailableNote,
                           QWidget* parent)
    : QDialog(parent), m_values(values) {
    setWindowTitle(QStringLiteral("在席の自動切り替え"));
    auto* layout = new QVBoxLayout(this);

    m_enabled = new QCheckBox(QStringLiteral("画面のロック中と無操作の間は所在を切り替える"), this);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    m_enabled->setChecked(values.enabled != 0);
    layout->addWidget(m_enabled);

    auto* form = new QFormLayout;
    // The decoded text is kept in m_shownLock so that accept can pass TakeSjisText both the edit
    // and the text first shown in it.
    m_shownLock = QStringFromSjis(values.lockPlace);
    m_lockPlace = new QLineEdit(m_shownLock, this);
    m_lockPlace->setObjectName(QStringLiteral("lockPlace"));
    form->addRow(QStringLiteral("ロック中の所在(&L):"), m_lockPlace);
    m_idleMinutes = new QSpinBox(this);
    m_idleMinutes->setObjectName(QStringLiteral("idleMinutes"));
    m_idleMinutes->setRange(0, kMaxIdleMinutes);
    m_idleMinutes->setValue(values.idleMinutes);
    m_idleMinutes->setSuffix(QStringLiteral(" 分"));
    // At the minimum of 0 the box shows this text instead of "0 分"; accept skips checking the idle
    // place when the value is 0.
    m_idleMinutes->setSpecialValueText(QStringLiteral("切り替えない"));
    form->addRow(QStringLiteral("無操作の時間(&M):"), m_idleMinutes);
    m_shownIdle = QStringFromSjis(values.idlePlace);
    m_idlePlace = new QLineEdit(m_shownIdle, this);
    m_idlePlace->setObjectName(QStringLiteral("idlePlace"));
    form->addRow(QStringLiteral("無操作の間の所在(&I):"), m_idlePlace);
    layout->addLayout(form);

    // The note row exists only when the caller passed a non-empty note; otherwise the buttons
    // follow the form directly.
    if (!unavailableNote.isEmpty()) {
        QLabel* note = NewPlainLabel(unavailableNote, this);
        note->setObjectName(QStringLiteral("unavailable"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CPresenceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPresenceDlg::reject);
    layout->addWidget(buttons);
}

void CPresenceDlg::accept() {
    // Working on a copy means any early return below leaves m_values untouched.
    PresenceValues out = m_values;
    out.enabled = m_enabled->isChecked() ? 1 : 0;
    out.idleMinutes = m_idleMinutes->value();
    if (!TakeSjisText(m_lockPlace, m_shownLock, out.lockPlace, m_messageBox)) return;
    if (!TakeSjisText(m_idlePlace, m_shownIdle, out.idlePlace, m_messageBox)) return;
    // Each place that will be reported must be one the server takes.
    if (!AcceptablePlace(out.lockPlace, this, m_lockPlace, m_messageBox)) return;
    // With 0 idle minutes the idle place is never reported, so its text is kept as typed without
    // the server check.
    if (out.idleMinutes > 0 && !AcceptablePlace(out.idlePlace, this, m_idlePlace, m_messageBox))
        return;
    m_values = std::move(out);
    QDialog::accept();
}

/*
 * Shows a one-field dialog for a new place and keeps the confirmed text for Place.
 */
#include "new_place_dlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "control_layout.h"
#include "server_texts.h"

CNewPlaceDlg::CNewPlaceDlg(const QString& place, QWidget* parent)
    : QDialog(parent), m_place(place) {
    setWindowTitle(QString::fromUtf8(server_text::kNewPlaceCaption));
    setObjectName(QStringLiteral("newPlaceDlg"));
    auto* layout = new QVBoxLayout(this);
    m_placeEdit = new QLineEdit(place, this);
    m_placeEdit->setObjectName(ControlName(1001));
    m_placeEdit->setMinimumWidth(240);
    // With all the text selected, typing replaces the old place at once.
    m_placeEdit->selectAll();
    layout->addWidget(m_placeEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlName(2));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(server_text::kCancel));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewPlaceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewPlaceDlg::reject);
}

void CNewPlaceDlg::accept() {
    // Copies the text before closing, so Place gives the edited value only after OK.
    m_place = m_placeEdit->text();
    QDialog::accept();
}

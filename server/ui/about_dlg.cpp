#include "about_dlg.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "control_layout.h"
#include "program_location.h"
#include "server_texts.h"
#include "sjis_widgets.h"

CServerAboutDlg::CServerAboutDlg(std::uint32_t programVersion, const QIcon& icon, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDlg"));
    setWindowTitle(QString::fromUtf8(server_text::kAboutCaption));
    auto* layout = new QGridLayout(this);

    QLabel* picture = NewPlainLabel(QString(), this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(icon.pixmap(32, 32));
    layout->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);

    QLabel* version = NewPlainLabel(QString::fromUtf8(server_text::kAboutVersionPrefix) +
                                        QString::fromStdString(VersionDisplay(programVersion)),
                                    this);
    version->setObjectName(ControlName(1007));
    layout->addWidget(version, 0, 1, 1, 2);

    auto* mail = new QLineEdit(QString::fromUtf8(server_text::kMakerMail), this);
    mail->setObjectName(ControlName(1012));
    mail->setReadOnly(true);
    FitWidthToText(*mail);
    layout->addWidget(mail, 1, 1);

    auto* mailButton = new QPushButton(QString::fromUtf8(server_text::kMail), this);
    mailButton->setObjectName(ControlName(1013));
    mailButton->setAutoDefault(false);
    layout->addWidget(mailButton, 1, 2);

    auto* webButton = new QPushButton(QString::fromUtf8(server_text::kMakerWebPage), this);
    webButton->setObjectName(ControlName(1011));
    webButton->setAutoDefault(false);
    layout->addWidget(webButton, 2, 1, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(1));
    layout->addWidget(buttons, 3, 0, 1, 3);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(webButton, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(server_text::kMakerWebPage))); });
    connect(mailButton, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("mailto:") + QString::fromUtf8(server_text::kMakerMail)));
    });
}

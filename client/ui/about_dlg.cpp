#include "about_dlg.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "shared/program_location.h"
#include "shared/qt/program_look.h"
#include "shared/qt/sjis_widgets.h"

CAboutDlg::CAboutDlg(std::uint32_t programVersion, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 ZUVuviro"));
    QLabel* version = NewPlainLabel(
        QString::fromStdString("ZUVuviro Version " + VersionDisplay(programVersion)), this);
    version->setObjectName("id1009");
    QLabel* author = NewPlainLabel(QStringLiteral("Copyright KAVREN Soft"), this);
    auto* mail = new QLineEdit(QString::fromLatin1(kMailAddress), this);
    mail->setObjectName("id1021");
    mail->setReadOnly(true);
    FitWidthToText(*mail);
    auto* mailButton = new QPushButton(QStringLiteral("メール"), this);
    mailButton->setObjectName("id1022");
    auto* webButton = new QPushButton(QString::fromLatin1(kWebAddress), this);
    webButton->setObjectName("id1000");
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);

    connect(mailButton, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMailAddress)));
    });
    connect(webButton, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress))); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    QLabel* picture = NewPlainLabel(QString(), this);
    picture->setObjectName("picture");
    picture->setPixmap(ProgramIcon(ProgramKind::Client).pixmap(32, 32));

    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(mail);
    mailRow->addWidget(mailButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(version);
    layout->addWidget(author);
    layout->addLayout(mailRow);
    layout->addWidget(webButton);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

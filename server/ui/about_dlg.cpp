/*
 * Builds the About dialog from a fixed control table, then sets the icon and the version text. It
 * wires the buttons to open the web page or the mail address from the server texts through the
 * desktop's default handlers.
 */
#include "about_dlg.h"

#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "dialog_builder.h"
#include "program_location.h"
#include "server_texts.h"

namespace {

using K = ControlKind;
// After BuildDialog each control is looked up again by its name, so a name changed here must also
// change in the lookups below.
constexpr ControlSpec kControls[] = {
    {0, K::Label, "picture", nullptr, 10, 10, 21, 20},
    {1007, K::Label, "versionLabel", nullptr, 40, 10, 184, 10},
    {1012, K::ReadOnlyEdit, "mailEdit", server_text::kMakerMail, 40, 26, 140, 12},
    {1013, K::Button, "mailButton", server_text::kMail, 184, 25, 40, 14},
    {1011, K::Button, "webButton", server_text::kMakerWebPage, 40, 44, 184, 14},
    {1, K::DefaultButton, "okButton", "OK", 174, 64, 50, 14},
};

}  // namespace

CServerAboutDlg::CServerAboutDlg(std::uint32_t programVersion, const QIcon& icon, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDlg"));
    BuildDialog(*this, {server_text::kAboutCaption, 234, 84, kControls});
    BuiltControl<QLabel>(*this, "picture")->setPixmap(icon.pixmap(32, 32));
    BuiltControl<QLabel>(*this, "versionLabel")
        ->setText(QString::fromUtf8(server_text::kAboutVersionPrefix) +
                  QString::fromStdString(VersionDisplay(programVersion)));

    auto* mailButton = BuiltControl<QPushButton>(*this, "mailButton");
    auto* webButton = BuiltControl<QPushButton>(*this, "webButton");
    // With auto-default off, Enter goes to the OK default button instead of to whichever of these
    // two has focus.
    for (QPushButton* button : {mailButton, webButton}) button->setAutoDefault(false);
    connect(BuiltControl<QPushButton>(*this, "okButton"), &QPushButton::clicked, this,
            &QDialog::accept);
    connect(webButton, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(server_text::kMakerWebPage))); });
    connect(mailButton, &QPushButton::clicked, this, [] {
        // The mailto: prefix makes the desktop open a mail program for the address instead of
        // treating it as a web page.
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("mailto:") + QString::fromUtf8(server_text::kMakerMail)));
    });
}

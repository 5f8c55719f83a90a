/*
 * Builds the about dialog from a fixed control table, then fills in the program icon and the
 * version text. Its two link buttons hand the class's address constants to the desktop's mail and
 * web handlers. OK accepts the dialog.
 */
#include "about_dlg.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "dialog_builder.h"
#include "program_location.h"
#include "program_look.h"

namespace {

using K = ControlKind;
// BuildDialog creates one control per row. The third field of each row is the object name that
// BuiltControl looks up below. Rows without text (the picture and the version label) are filled in
// after the build.
constexpr ControlSpec kControls[] = {
    {0, K::Label, "picture", nullptr, 10, 10, 21, 20},
    {1009, K::Label, "versionLabel", nullptr, 40, 10, 184, 10},
    {0, K::Label, "authorLabel", "Copyright KAVREN Soft", 40, 22, 184, 10},
    {1021, K::ReadOnlyEdit, "mailEdit", CAboutDlg::kMailAddress, 40, 36, 140, 12},
    {1022, K::Button, "mailButton", "メール", 184, 35, 40, 14},
    {1000, K::Button, "webButton", CAboutDlg::kWebAddress, 40, 54, 184, 14},
    {1, K::DefaultButton, "okButton", "OK", 174, 74, 50, 14},
};

}  // namespace

CAboutDlg::CAboutDlg(std::uint32_t programVersion, QWidget* parent) : QDialog(parent) {
    BuildDialog(*this, {"ﾊﾞｰｼﾞｮﾝ情報 ZUVuviro", 234, 94, kControls});
    BuiltControl<QLabel>(*this, "picture")
        ->setPixmap(ProgramIcon(ProgramKind::Client).pixmap(32, 32));
    // VersionDisplay turns the numeric version passed by the caller into the text shown after the
    // program name.
    BuiltControl<QLabel>(*this, "versionLabel")
        ->setText(QString::fromStdString("ZUVuviro Version " + VersionDisplay(programVersion)));

    // The lambdas capture nothing: they only read the class constants. The mail button prefixes
    // the address with mailto:.
    connect(BuiltControl<QPushButton>(*this, "mailButton"), &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMailAddress)));
    });
    connect(BuiltControl<QPushButton>(*this, "webButton"), &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress))); });
    connect(BuiltControl<QPushButton>(*this, "okButton"), &QPushButton::clicked, this,
            &QDialog::accept);
}

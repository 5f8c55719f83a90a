/*
 * The connection properties dialog. ConnectValuesOf copies the settings into a ConnectValues, the
 * dialog edits its own copy in m_values, and StoreConnectValues writes a copy back into the
 * settings. On the first show, PutData fills the controls, and a queued TakeData reads them
 * straight back so that a bad stored value is questioned at once. TakeData reads the controls in a
 * fixed order and stops at the first refusal. accept takes the data, checks the exit place when
 * that style is chosen, and changes the logon start file last.
 */
#include "connect_prop_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dialog_builder.h"
#include "integer_text.h"
#include "place_text_check.h"
#include "sjis_widgets.h"

namespace {

// Fixed texts of this dialog (UTF-8).
const QString INTEGER_MESSAGE = QStringLiteral("整数を入力してください。");
// %1 and %2 take PORT_MIN and PORT_MAX.
const QString RANGE_MESSAGE = QStringLiteral("%1 から %2 までの整数を入力してください。");
// %1 takes the error text from SetLogonStart, decoded as local 8-bit.
const QString LOGON_START_MESSAGE = QStringLiteral("ログオン時の起動を設定できませんでした。\n%1");

using K = ControlKind;
// Tab order; the group boxes frame the controls listed before them.
constexpr ControlSpec kControls[] = {
    {1, K::DefaultButton, "okButton", "OK", 20, 152, 50, 14},
    {2, K::Button, "cancelButton", "ｷｬﾝｾﾙ", 100, 152, 50, 14},
    {1001, K::Edit, "serverAddressEdit", nullptr, 10, 15, 160, 12},
    {0, K::Label, "portLabel", "DODarovaのポート番号", 5, 35, 90, 10},
    {1002, K::Edit, "portEdit", nullptr, 100, 35, 75, 12},
    {1003, K::Edit, "userNameEdit", nullptr, 11, 60, 159, 12},
    {1013, K::CheckBox, "connectOnStartCheck", "起動時に参加", 5, 77, 65, 10},
    {0, K::GroupBox, "exitGroup", "閉じるときの動作", 5, 102, 160, 45},
    {1020, K::RadioButton, "exitNothingRadio", "なにもしない", 10, 112, 65, 10},
    {1021, K::RadioButton, "exitLeaveRadio", "退出", 10, 122, 65, 10},
    {1022, K::RadioButton, "exitPlaceRadio", "場所を指定", 10, 132, 65, 10},
    {1004, K::Edit, "exitPlaceEdit", nullptr, 80, 132, 80, 12},
    {1014, K::CheckBox, "useIniFileCheck", "iniファイルを使用", 5, 90, 80, 10},
    {1015, K::CheckBox, "logonStartCheck", "ログオン時に起動する", 74, 77, 102, 10},
    {0, K::GroupBox, "userNameGroup", "あなたの名前", 5, 50, 171, 24},
    {0, K::GroupBox, "serverAddressGroup", "DODarovaのIPｱﾄﾞﾚｽまたはﾎｽﾄ名", 5, 5, 170, 25},
};
// Radio buttons in "ExitStyle" order.
constexpr const char* kExitRadioNames[3] = {"exitNothingRadio", "exitLeaveRadio", "exitPlaceRadio"};

}  // namespace

// Only bit 0 of optionBits becomes useIniFile; for example, optionBits 5 gives useIniFile 1.
ConnectValues ConnectValuesOf(const ClientSettings& settings) {
    ConnectValues values;
    values.serverAddress = settings.serverAddress;
    values.userName = settings.myName;
    values.port = settings.port;
    values.connectOnStart = settings.connectOnStart;
    values.exitStyle = settings.exitStyle;
    values.exitPlace = settings.exitPlace;
    values.useIniFile = (settings.optionBits & 1u) ? 1 : 0;
    return values;
}

// The other bits of optionBits are kept. For example, optionBits 5 with useIniFile 0 becomes 4,
// and optionBits 4 with useIniFile 1 becomes 5.
void StoreConnectValues(const ConnectValues& values, ClientSettings& settings) {
    settings.serverAddress = values.serverAddress;
    settings.myName = values.userName;
    settings.port = values.port;
    settings.connectOnStart = values.connectOnStart;
    settings.exitStyle = values.exitStyle;
    settings.exitPlace = values.exitPlace;
    settings.optionBits = (settings.optionBits & ~1u) | (values.useIniFile ? 1u : 0u);
}

// The controls are found by the object names in kControls, so a renamed entry there must be
// renamed here too.
CConnectPropDlg::CConnectPropDlg(const ConnectValues& values, QWidget* parent)
    : QDialog(parent), m_values(values) {
    BuildDialog(*this, {"接続のプロパティ", 179, 171, kControls});
    connect(BuiltControl<QPushButton>(*this, "okButton"), &QPushButton::clicked, this,
            &CConnectPropDlg::accept);
    connect(BuiltControl<QPushButton>(*this, "cancelButton"), &QPushButton::clicked, this,
            &CConnectPropDlg::reject);
    m_addressEdit = BuiltControl<QLineEdit>(*this, "serverAddressEdit");
    m_portEdit = BuiltControl<QLineEdit>(*this, "portEdit");
    m_nameEdit = BuiltControl<QLineEdit>(*this, "userNameEdit");
    m_exitPlaceEdit = BuiltControl<QLineEdit>(*this, "exitPlaceEdit");
    m_connectOnStartCheck = BuiltControl<QCheckBox>(*this, "connectOnStartCheck");
    m_useIniCheck = BuiltControl<QCheckBox>(*this, "useIniFileCheck");
    m_logonStartCheck = BuiltControl<QCheckBox>(*this, "logonStartCheck");
    // The radio at index i stands for exitStyle value i, so kExitRadioNames must stay in that
    // order.
    for (int i = 0; i < 3; ++i) {
        m_exitRadios[i] = BuiltControl<QRadioButton>(*this, kExitRadioNames[i]);
        connect(m_exitRadios[i], &QRadioButton::clicked, this,
                &CConnectPropDlg::OnExitStyleClicked);
    }
}

void CConnectPropDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The controls are filled only on the first show, so hiding and showing the dialog again keeps
    // what the user typed.
    if (m_opened) return;
    m_opened = true;
    PutData();
    EnableExitPlace();
    // Read straight back so that a stored port the dialog would refuse is
    // questioned at once; queued, so that the message appears over the
    // dialog rather than before it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            TakeData();
            EnableExitPlace();
        },
        Qt::QueuedConnection);
}

void CConnectPropDlg::PutData() {
    m_shownAddress = QStringFromSjis(m_values.serverAddress);
    m_shownName = QStringFromSjis(m_values.userName);
    m_shownExitPlace = QStringFromSjis(m_values.exitPlace);
    m_addressEdit->setText(m_shownAddress);
    m_nameEdit->setText(m_shownName);
    m_portEdit->setText(QString::number(m_values.port));
    m_connectOnStartCheck->setChecked(m_values.connectOnStart == 1);
    // With auto-exclusion on, a checked radio cannot be unchecked. Turning it off lets an
    // exitStyle outside 0 to 2 leave all three unchecked before exclusion returns.
    for (QRadioButton* radio : m_exitRadios) radio->setAutoExclusive(false);
    for (int i = 0; i < 3; ++i) m_exitRadios[i]->setChecked(m_values.exitStyle == i);
    for (QRadioButton* radio : m_exitRadios) radio->setAutoExclusive(true);
    m_exitPlaceEdit->setText(m_shownExitPlace);
    m_useIniCheck->setChecked(m_values.useIniFile == 1);
    // The logon start state is read from the file, and the box is greyed when no file path was
    // given.
    m_logonStartShown = IsLogonStartOn(m_logonStartFile);
    m_logonStartCheck->setChecked(m_logonStartShown);
    m_logonStartCheck->setEnabled(!m_logonStartFile.empty());
}

// The fields are read in order: address, name, port, exit style, exit place, ini use. A refusal
// returns false with the fields before it already stored in m_values and those after it unchanged.
bool CConnectPropDlg::TakeData() {
    if (!TakeSjisText(m_addressEdit, m_shownAddress, m_values.serverAddress, m_messageBox))
        return false;
    if (!TakeSjisText(m_nameEdit, m_shownName, m_values.userName, m_messageBox)) return false;

    const std::optional<long long> typed = ParseInteger(m_portEdit->text());
    const bool isInteger = typed.has_value();
    const long long port = typed.value_or(0);
    // For example, the text "abc" gets the integer message, and a number above PORT_MAX gets the
    // range message. Either way the port box is focused with its text selected.
    if (!isInteger || port < PORT_MIN || port > PORT_MAX) {
        const QString message =
            isInteger ? RANGE_MESSAGE.arg(PORT_MIN).arg(PORT_MAX) : INTEGER_MESSAGE;
        TellUser(m_messageBox, this, QMessageBox::Warning, message);
        m_portEdit->setFocus();
        m_portEdit->selectAll();
        return false;
    }
    m_values.port = static_cast<int>(port);

    m_values.connectOnStart = m_connectOnStartCheck->isChecked() ? 1 : 0;
    // The style stays -1 when no radio is checked.
    m_values.exitStyle = -1;
    for (int i = 0; i < 3; ++i) {
        if (m_exitRadios[i]->isChecked()) m_values.exitStyle = i;
    }
    if (!TakeSjisText(m_exitPlaceEdit, m_shownExitPlace, m_values.exitPlace, m_messageBox))
        return false;
    m_values.useIniFile = m_useIniCheck->isChecked() ? 1 : 0;
    return true;
}

void CConnectPropDlg::OnExitStyleClicked() {
    // The result is ignored: a refusal shows its message, but the exit place box still follows the
    // clicked radio.
    TakeData();
    EnableExitPlace();
}

// Follows the button the user sees checked, so that the box answers the
// click even while another field is still being questioned.
void CConnectPropDlg::EnableExitPlace() {
    m_exitPlaceEdit->setEnabled(m_exitRadios[2]->isChecked());
}

void CConnectPropDlg::accept() {
    // For a style other than 2, a refused field is the only thing that keeps the dialog open
    // before the logon start step.
    if (!TakeData()) return;
    // Closing would report this place to the server, which ignores an empty
    // one; any other style leaves the text as the user's own business.
    if (m_values.exitStyle == 2 &&
        !AcceptablePlace(m_values.exitPlace, this, m_exitPlaceEdit, m_messageBox)) {
        return;
    }
    // The logon start file is changed only after every field has been accepted.
    if (ApplyLogonStart()) QDialog::accept();
}

// A failure keeps the dialog open: the box must not claim what the file
// does not say.
bool CConnectPropDlg::ApplyLogonStart() {
    const bool wanted = m_logonStartCheck->isChecked();
    // The file is touched only when the box differs from the state last read or written.
    if (wanted == m_logonStartShown) return true;
    std::string error;
    if (!SetLogonStart(m_logonStartFile, wanted, m_programPath, error)) {
        TellUser(m_messageBox, this, QMessageBox::Warning,
                 LOGON_START_MESSAGE.arg(QString::fromLocal8Bit(error.c_str())));
        m_logonStartCheck->setFocus();
        return false;
    }
    // The shown state is recorded, so a later accept after some other refusal does not write the
    // file again.
    m_logonStartShown = wanted;
    return true;
}

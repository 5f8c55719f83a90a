// The connection properties dialog: where the server is, the name to appear
// under, joining at start, what closing does, and the settings location.
// It takes the connection values and, on Accepted, hands them back through
// Values(); the dialog itself neither saves nor sends anything.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "client_settings.h"
#include "dialog_messages.h"
#include "logon_start.h"
#include "program_location.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

// The settings the dialog shows and edits (Shift-JIS strings).
struct ConnectValues {
    std::string serverAddress;  // "IPAddress"
    std::string userName;       // "MyName"
    int port = 0;               // "Port"
    int connectOnStart = 0;     // "ConnectOnStart" (0/1)
    int exitStyle = 0;          // "ExitStyle" (0..2, -1 none)
    std::string exitPlace;      // "ExitPlace"
    int useIniFile = 0;         // bit 0 of OptionBits (0/1)
};

// The values as the settings hold them, and back: only bit 0 of the
// settings' OptionBits is the dialog's.
ConnectValues ConnectValuesOf(const ClientSettings& settings);
void StoreConnectValues(const ConnectValues& values, ClientSettings& settings);

class CConnectPropDlg : public QDialog {
    Q_OBJECT
public:
    // Ports the dialog accepts. Anything above 65535 cannot be a TCP port.
    static constexpr int PORT_MIN = 1024;
    static constexpr int PORT_MAX = 65535;

    explicit CConnectPropDlg(const ConnectValues& values, QWidget* parent = nullptr);

    // The values as last taken from the controls; all of them after OK.
    const ConnectValues& Values() const { return m_values; }

    // Check 1015 "ログオン時に起動する" shows whether the user's autostart
    // entry is on; OK writes or removes it when the box was changed (no
    // setting: the entry itself is the state). No file: the box is disabled.
    std::string m_logonStartFile = UserLogonStartFile();
    std::string m_programPath = ProgramInfo::Current().path;  // what the entry starts

    // Where the dialog tells the user what it refused.
    CMessageBox& MessageBoxes() { return m_messageBox; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PutData();
    // Reads the controls back into the fields in the order the user sees
    // problems: address, name, port, then the rest. Stops at the first
    // refused field, which gets the focus.
    bool TakeData();
    void OnExitStyleClicked();
    void EnableExitPlace();
    bool ApplyLogonStart();

    ConnectValues m_values;
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_exitPlaceEdit = nullptr;
    QCheckBox* m_connectOnStartCheck = nullptr;
    QCheckBox* m_useIniCheck = nullptr;
    QCheckBox* m_logonStartCheck = nullptr;
    bool m_logonStartShown = false;
    QRadioButton* m_exitRadios[3] = {};
    // The texts the edit boxes were filled with, so that an untouched box
    // hands back its bytes unchanged.
    QString m_shownAddress, m_shownName, m_shownExitPlace;
    CMessageBox m_messageBox;
    bool m_opened = false;
};

// The connection properties dialog: where the server is, the name to appear
// under, joining at start, what closing does, and the settings location.
// The caller sets the public fields, runs exec() and, on Accepted, reads them
// back; the dialog itself neither saves nor sends anything.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "client/logic/logon_start.h"
#include "dialog_messages.h"
#include "shared/program_location.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CConnectPropDlg : public QDialog {
    Q_OBJECT
public:
    // Ports the dialog accepts. Anything above 65535 cannot be a TCP port.
    static constexpr int PORT_MIN = 1024;
    static constexpr int PORT_MAX = 65535;

    explicit CConnectPropDlg(QWidget* parent = nullptr);

    // Exchanged with the controls (Shift-JIS strings).
    std::string m_serverAddress;  // edit 1001, "IPAddress"
    std::string m_userName;       // edit 1003, "MyName"
    int m_port = 0;               // edit 1002, "Port"
    int m_connectOnStart = 0;     // check 1013, "ConnectOnStart" (0/1)
    int m_exitStyle = -1;         // radios 1020-1022, "ExitStyle" (0..2, -1 none)
    std::string m_exitPlace;      // edit 1004, "ExitPlace"
    int m_useIniFile = 0;         // check 1014, bit 0 of OptionBits (0/1)
    // Check 1015 "ログオン時に起動する" shows whether the user's autostart
    // entry is on; OK writes or removes it when the box was changed (no
    // setting: the entry itself is the state). No file: the box is disabled.
    std::string m_logonStartFile = UserLogonStartFile();
    std::string m_programPath = ProgramInfo::Current().path;  // what the entry starts

    MessageFn m_showMessage = ShowMessageBox;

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
    bool m_opened = false;
};

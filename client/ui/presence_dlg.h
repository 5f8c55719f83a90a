// "在席の自動切り替え": whether the place follows a locked screen and an idle
// user, and which places it reports. When the desktop offers no service that
// reports either, the dialog says so.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "dialog_messages.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

struct PresenceValues {
    int enabled = 1;
    std::string lockPlace;  // Shift-JIS
    int idleMinutes = 0;
    std::string idlePlace;  // Shift-JIS
};

class CPresenceDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxIdleMinutes = 999;

    // `unavailableNote`: empty when the desktop reports locking or idleness.
    CPresenceDlg(const PresenceValues& values, const QString& unavailableNote,
                 QWidget* parent = nullptr);

    PresenceValues m_values;
    // Where the dialog tells the user what it refused.
    CMessageBox& MessageBoxes() { return m_messageBox; }

    void accept() override;

private:
    CMessageBox m_messageBox;
    QCheckBox* m_enabled = nullptr;
    QLineEdit* m_lockPlace = nullptr;
    QSpinBox* m_idleMinutes = nullptr;
    QLineEdit* m_idlePlace = nullptr;
    QString m_shownLock;
    QString m_shownIdle;
};

// "一時的所在の入力": a one-off place text. OK takes any text Shift-JIS can
// carry and the settings can keep, but not an empty one. An optional return
// time ("戻り時刻") goes into the text in its short form.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "dialog_messages.h"

class QCheckBox;
class QLineEdit;
class QTimeEdit;

class CTempPlaceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTempPlaceDlg(QWidget* parent = nullptr);

    std::string m_tempText;  // edit 1001 and the return time, Shift-JIS

    // Where the dialog tells the user what it refused.
    CMessageBox& MessageBoxes() { return m_messageBox; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_hasReturn = nullptr;
    QTimeEdit* m_returnTime = nullptr;
    std::string m_shownPlace;  // the text without its return time
    QString m_shownText;
    CMessageBox m_messageBox;
    bool m_opened = false;
};

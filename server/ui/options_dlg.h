// The server's options ("オプション"): start-up and storage switches, the
// caption prefix and the name of the tree's root. The dialog checks nothing;
// the main window applies the values after OK.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct ServerOptions {
    int connectOnStart = 0;  // check states: 0 or 1
    int savePersons = 0;
    int useIniFile = 0;
    QString title;
    QString rootName;
    QString allowFrom;  // addresses and networks that may connect; empty: everyone
};

// The message for an allow list that cannot be read, naming its bad entry;
// empty when the list is good.
QString AllowFromProblem(const QString& text);

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit COptionsDlg(const ServerOptions& options, QWidget* parent = nullptr);

    // The values as the controls held them when OK was pressed.
    const ServerOptions& Options() const { return m_options; }

    void accept() override;

private:
    ServerOptions m_options;
    QCheckBox* m_connectOnStart;
    QCheckBox* m_savePersons;
    QCheckBox* m_useIniFile;
    QLineEdit* m_title;
    QLineEdit* m_rootName;
    QLineEdit* m_allowFrom;
    QLabel* m_allowProblem;
    QPushButton* m_ok;
};

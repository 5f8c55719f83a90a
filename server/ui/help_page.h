// The server's help: a short page compiled into the program, shown in a
// window of its own.
#pragma once

#include <QDialog>

class CServerHelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit CServerHelpDlg(QWidget* parent = nullptr);
};

// The page itself (HTML).
QString ServerHelpHtml();

// The server's About box ("ﾊﾞｰｼﾞｮﾝ情報 DODarova").
#pragma once

#include <QDialog>
#include <cstdint>

class CServerAboutDlg : public QDialog {
    Q_OBJECT
public:
    CServerAboutDlg(std::uint32_t programVersion, const QIcon& icon, QWidget* parent = nullptr);
};

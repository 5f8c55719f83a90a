// "ﾊﾞｰｼﾞｮﾝ情報 ZUVuviro": the version, the maker and its addresses.
#pragma once

#include <QDialog>
#include <cstdint>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kMailAddress = "support@kavren-soft.example";
    static constexpr const char* kWebAddress = "https://kavren-soft.example/";

    CAboutDlg(std::uint32_t programVersion, QWidget* parent = nullptr);
};

#include "connect_prop_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "place_text_check.h"
#include "shared/text_codec.h"

namespace {

// Fixed texts of this dialog (UTF-8).
const QString INTEGER_MESSAGE = QStringLiteral("整数を入力してください。");
const QString RANGE_MESSAGE = QStringLiteral("%1 から %2 までの整数を入力してください。");
const QString LOGON_START_MESSAGE = QStringLiteral("ログオン時の起動を設定できませんでした。\n%1");

QString FromSjis(const std::string& sjis) { return QString::fromStdString(Utf8FromSjis(sjis)); }

}  // namespace

CConnectPropDlg::CConnectPropDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("接続のプロパティ"));
    const DialogUnits du(this);
    setFixedSize(du.Size(179, 171));

    // Created in the order the Tab key walks them; the group boxes go below
    // the controls they frame so that they never catch a click.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setGeometry(du.Rect(20, 152, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("id2"));
    cancel->setGeometry(du.Rect(100, 152, 50, 14));
    connect(ok, &QPushButton::clicked, this, &CConnectPropDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CConnectPropDlg::reject);

    auto makeEdit = [&](int id, QRect rect) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("id%1").arg(id));
        edit->setGeometry(rect);
        return edit;
    };
    m_addressEdit = makeEdit(1001, du.Rect(10, 15, 160, 12));
    m_portEdit = makeEdit(1002, du.Rect(100, 35, 75, 12));
    m_nameEdit = makeEdit(1003, du.Rect(11, 60, 159, 12));
    auto* portLabel = new QLabel(QStringLiteral("DODarovaのポート番号"), this);
    portLabel->setGeometry(du.Rect(5, 35, 90, 10));
    portLabel->setBuddy(m_portEdit);

    m_connectOnStartCheck = new QCheckBox(QStringLiteral("起動時に参加"), this);
    m_connectOnStartCheck->setObjectName(QStringLiteral("id1013"));
    m_connectOnStartCheck->setGeometry(du.Rect(5, 77, 65, 10));

    auto* exitGroup = new QGroupBox(QStringLiteral("閉じるときの動作"), this);
    exitGroup->setGeometry(du.Rect(5, 102, 160, 45));
    const QString radioTexts[3] = {QStringLiteral("なにもしない"), QStringLiteral("退出"),
                                   QStringLiteral("場所を指定")};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(radioTexts[i], this);
        radio->setObjectName(QStringLiteral("id%1").arg(1020 + i));
        radio->setGeometry(du.Rect(10, 112 + 10 * i, 65, 8 + 2));
        connect(radio, &QRadioButton::clicked, this, &CConnectPropDlg::OnExitStyleClicked);
        m_exitRadios[i] = radio;
    }
    m_exitPlaceEdit = makeEdit(1004, du.Rect(80, 132, 80, 10 + 2));

    m_useIniCheck = new QCheckBox(QStringLiteral("iniファイルを使用"), this);
    m_useIniCheck->setObjectName(QStringLiteral("id1014"));
    m_useIniCheck->setGeometry(du.Rect(5, 90, 80, 10));
    m_logonStartCheck = new QCheckBox(QStringLiteral("ログオン時に起動する"), this);
    m_logonStartCheck->setObjectName(QStringLiteral("id1015"));
    m_logonStartCheck->setGeometry(du.Rect(74, 77, 102, 10));

    auto* nameGroup = new QGroupBox(QStringLiteral("あなたの名前"), this);
    nameGroup->setGeometry(du.Rect(5, 50, 171, 24));
    auto* addressGroup = new QGroupBox(QStringLiteral("DODarovaのIPｱﾄﾞﾚｽまたはﾎｽﾄ名"), this);
    addressGroup->setGeometry(du.Rect(5, 5, 170, 25));
    for (QGroupBox* group : {exitGroup, nameGroup, addressGroup}) group->lower();
}

void CConnectPropDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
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
    m_shownAddress = FromSjis(m_serverAddress);
    m_shownName = FromSjis(m_userName);
    m_shownExitPlace = FromSjis(m_exitPlace);
    m_addressEdit->setText(m_shownAddress);
    m_nameEdit->setText(m_shownName);
    m_portEdit->setText(QString::number(m_port));
    m_connectOnStartCheck->setChecked(m_connectOnStart == 1);
    for (QRadioButton* radio : m_exitRadios) radio->setAutoExclusive(false);
    for (int i = 0; i < 3; ++i) m_exitRadios[i]->setChecked(m_exitStyle == i);
    for (QRadioButton* radio : m_exitRadios) radio->setAutoExclusive(true);
    m_exitPlaceEdit->setText(m_shownExitPlace);
    m_useIniCheck->setChecked(m_useIniFile == 1);
    m_logonStartShown = IsLogonStartOn(m_logonStartFile);
    m_logonStartCheck->setChecked(m_logonStartShown);
    m_logonStartCheck->setEnabled(!m_logonStartFile.empty());
}

bool CConnectPropDlg::TakeData() {
    if (!TakeSjisText(m_addressEdit, m_shownAddress, m_serverAddress, m_showMessage)) return false;
    if (!TakeSjisText(m_nameEdit, m_shownName, m_userName, m_showMessage)) return false;

    bool isInteger = false;
    const qlonglong port = m_portEdit->text().trimmed().toLongLong(&isInteger);
    if (!isInteger || port < PORT_MIN || port > PORT_MAX) {
        const QString message =
            isInteger ? RANGE_MESSAGE.arg(PORT_MIN).arg(PORT_MAX) : INTEGER_MESSAGE;
        m_showMessage(this, MessageKind::Warning, message);
        m_portEdit->setFocus();
        m_portEdit->selectAll();
        return false;
    }
    m_port = static_cast<int>(port);

    m_connectOnStart = m_connectOnStartCheck->isChecked() ? 1 : 0;
    m_exitStyle = -1;
    for (int i = 0; i < 3; ++i) {
        if (m_exitRadios[i]->isChecked()) m_exitStyle = i;
    }
    if (!TakeSjisText(m_exitPlaceEdit, m_shownExitPlace, m_exitPlace, m_showMessage)) return false;
    m_useIniFile = m_useIniCheck->isChecked() ? 1 : 0;
    return true;
}

void CConnectPropDlg::OnExitStyleClicked() {
    TakeData();
    EnableExitPlace();
}

// Follows the button the user sees checked, so that the box answers the
// click even while another field is still being questioned.
void CConnectPropDlg::EnableExitPlace() {
    m_exitPlaceEdit->setEnabled(m_exitRadios[2]->isChecked());
}

void CConnectPropDlg::accept() {
    if (!TakeData()) return;
    // Closing would report this place to the server, which ignores an empty
    // one; any other style leaves the text as the user's own business.
    if (m_exitStyle == 2 && !AcceptablePlace(m_exitPlace, this, m_exitPlaceEdit, m_showMessage)) {
        return;
    }
    if (ApplyLogonStart()) QDialog::accept();
}

// A failure keeps the dialog open: the box must not claim what the file
// does not say.
bool CConnectPropDlg::ApplyLogonStart() {
    const bool wanted = m_logonStartCheck->isChecked();
    if (wanted == m_logonStartShown) return true;
    std::string error;
    if (!SetLogonStart(m_logonStartFile, wanted, m_programPath, error)) {
        m_showMessage(this, MessageKind::Warning,
                      LOGON_START_MESSAGE.arg(QString::fromLocal8Bit(error.c_str())));
        m_logonStartCheck->setFocus();
        return false;
    }
    m_logonStartShown = wanted;
    return true;
}

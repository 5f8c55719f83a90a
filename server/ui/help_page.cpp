/*
 * Holds the help page as one HTML string and shows it in a dialog that has a text browser and a
 * Close button.
 */
#include "help_page.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "server_texts.h"

QString ServerHelpHtml() {
    // Each doubled backslash in this C++ literal becomes one backslash on the page, the name
    // separator the text describes.
    return QStringLiteral(
        "<h2>DODarova</h2>"
        "<p>DODarova は所在表示板のサーバーです。参加者 (名前と所在) の一覧を持ち、"
        "組織ツリーと一覧に表示します。クライアントは TCP でこのサーバーに接続します。</p>"
        "<h3>接続と切断</h3>"
        "<p>「ﾎﾟｰﾄ番号」に待ち受けるポート番号 (1〜65535、既定は 1024) を入れて「接続」を押すと、"
        "クライアントからの要求を受け付けます。「切断」で受け付けを止めます。"
        "状態は画面下の状態欄に表示されます。クライアントには「IPｱﾄﾞﾚｽ」か「ﾎｽﾄ名」と"
        "ポート番号を設定してもらいます。</p>"
        "<h3>組織ツリーと一覧</h3>"
        "<p>参加者の名前を「営業部\\第一課\\山田」のように円記号 (\\) で区切ると、"
        "組織ツリーに部署が作られます。ツリーで組織を選ぶと、その組織の参加者が一覧に出ます。"
        "ツリーと一覧の間をドラッグすると幅を変えられます。</p>"
        "<ul>"
        "<li>表示 → ツリー: ツリーを隠す・表示する</li>"
        "<li>表示 → 所属名表示: 名前を組織名付きで表示する</li>"
        "<li>表示 → 子組織の参加者: 下位の組織の参加者も一覧に出す</li>"
        "<li>一覧の見出し「名前」「所在」をクリックすると並べ替えます "
        "(同じ見出しをもう一度で逆順)</li>"
        "</ul>"
        "<h3>編集</h3>"
        "<p>一覧で参加者を選び、編集 → 所在の変更 で所在を書き換え、"
        "編集 → 削除 で参加者を一覧から消します。</p>"
        "<h3>オプション</h3>"
        "<p>設定 → オプション で、起動時の自動接続、終了時の参加者の保存 (PERSONS.INI)、"
        "設定を ini ファイル (DODarova.ini) に置くかどうか、タイトル、"
        "ツリーの最上位の名前を変えられます。ini ファイルの切り替えは次回の保存 "
        "(通常は終了時) から有効になります。</p>");
}

CServerHelpDlg::CServerHelpDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("helpDlg"));
    setWindowTitle(QString::fromUtf8(server_text::kHelpCaption));
    auto* layout = new QVBoxLayout(this);
    auto* browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("helpText"));
    browser->setHtml(ServerHelpHtml());
    layout->addWidget(browser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    // The Close button of a button box has the reject role, so it emits rejected, and that signal
    // closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    // Opens at 520 by 480 pixels; the vertical layout gives the browser any space from a later
    // resize.
    resize(520, 480);
}

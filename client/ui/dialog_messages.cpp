#include "dialog_messages.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>

#include "shared/qt/sjis_widgets.h"
#include "shared/text_codec.h"

void ShowMessageBox(QWidget* parent, MessageKind kind, const QString& text) {
    // The text may quote what the user typed or what a file held.
    QMessageBox box(kind == MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    QCoreApplication::applicationName(), QString(), QMessageBox::Ok, parent);
    SetPlainText(box, text);
    box.exec();
}

QString UnconvertibleMessage(const std::string& characters) {
    return QStringLiteral("次の文字は使用できません: %1\n別の文字に置き換えてください。")
        .arg(QString::fromStdString(characters));
}

std::optional<std::string> SjisOrRefuse(const QString& text, QWidget* parent,
                                        const MessageFn& showMessage) {
    std::string refused;
    std::optional<std::string> sjis = SjisFromUtf8(text.toStdString(), &refused);
    if (!sjis) showMessage(parent, MessageKind::Warning, UnconvertibleMessage(refused));
    return sjis;
}

bool TakeSjisText(QLineEdit* edit, const QString& shownText, std::string& field,
                  const MessageFn& showMessage) {
    const QString text = edit->text();
    if (text == shownText) return true;
    std::optional<std::string> sjis = SjisOrRefuse(text, edit->window(), showMessage);
    if (!sjis) {
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    field = std::move(*sjis);
    return true;
}

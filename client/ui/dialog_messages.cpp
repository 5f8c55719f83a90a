/*
 * Converts typed text to Shift-JIS through SjisFromUtf8 and reports any refusal through the
 * dialog's CMessageBox, with the application's name as the title. TakeSjisText builds on
 * SjisOrRefuse, and an edit box left as it was shown never reaches the conversion.
 */
#include "dialog_messages.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "text_codec.h"

void TellUser(CMessageBox& messages, QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    messages.Tell(parent, icon, QCoreApplication::applicationName(), text);
}

QString UnconvertibleMessage(const std::string& characters) {
    return QStringLiteral("次の文字は使用できません: %1\n別の文字に置き換えてください。")
        .arg(QString::fromStdString(characters));
}

std::optional<std::string> SjisOrRefuse(const QString& text, QWidget* parent,
                                        CMessageBox& messages) {
    std::string refused;
    std::optional<std::string> sjis = SjisFromUtf8(text.toStdString(), &refused);
    if (!sjis) TellUser(messages, parent, QMessageBox::Warning, UnconvertibleMessage(refused));
    return sjis;
}

bool TakeSjisText(QLineEdit* edit, const QString& shownText, std::string& field,
                  CMessageBox& messages) {
    const QString text = edit->text();
    // The comparison is with the shown text, not with the field's bytes, so an untouched box never
    // goes through a conversion that could refuse it.
    if (text == shownText) return true;
    std::optional<std::string> sjis = SjisOrRefuse(text, edit->window(), messages);
    if (!sjis) {
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    field = std::move(*sjis);
    return true;
}

// What the client's dialogs share: how they show their messages, how typed
// text becomes Shift-JIS.
//
// Each dialog holds a MessageFn member that defaults to a real message box;
// tests put their own function there to see and answer the messages without
// a modal loop. The message texts are UTF-8 literals.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QWidget;

enum class MessageKind { Information, Warning };

// Shows `text` over `parent` and returns when the user has answered.
using MessageFn = std::function<void(QWidget* parent, MessageKind kind, const QString& text)>;

// The default: a modal QMessageBox with an OK button.
void ShowMessageBox(QWidget* parent, MessageKind kind, const QString& text);

// The text to show when typed text holds characters that Shift-JIS cannot
// carry; `characters` are those characters (UTF-8).
QString UnconvertibleMessage(const std::string& characters);

// Shift-JIS bytes of `text`, or, when it holds characters Shift-JIS cannot
// carry, no result after telling the user which ones.
std::optional<std::string> SjisOrRefuse(const QString& text, QWidget* parent,
                                        const MessageFn& showMessage);

// Reads a text field back from its edit box. When the user left the box as
// it was filled, the field keeps its bytes unchanged (damaged bytes shown as
// U+FFFD survive an untouched box); otherwise the edited text is converted.
// Refused text is reported, the box gets the focus with its text selected,
// and false is returned with the field unchanged.
bool TakeSjisText(QLineEdit* edit, const QString& shownText, std::string& field,
                  const MessageFn& showMessage);

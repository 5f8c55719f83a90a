// What the client's dialogs share: how they show their messages, how typed
// text becomes Shift-JIS.
//
// Each dialog tells the user through its own CMessageBox (MessageBoxes()),
// the seam every window shares: tests answer and read its messages there
// without a modal loop. The message texts are UTF-8 literals.
#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>
#include <string>

#include "message_box.h"

class QLineEdit;
class QWidget;

// Shows `text` over `parent` under the program's name, with an OK button,
// and returns when the user has answered.
void TellUser(CMessageBox& messages, QWidget* parent, QMessageBox::Icon icon, const QString& text);

// The text to show when typed text holds characters that Shift-JIS cannot
// carry; `characters` are those characters (UTF-8).
QString UnconvertibleMessage(const std::string& characters);

// Shift-JIS bytes of `text`, or, when it holds characters Shift-JIS cannot
// carry, no result after telling the user which ones.
std::optional<std::string> SjisOrRefuse(const QString& text, QWidget* parent,
                                        CMessageBox& messages);

// Reads a text field back from its edit box. When the user left the box as
// it was filled, the field keeps its bytes unchanged (damaged bytes shown as
// U+FFFD survive an untouched box); otherwise the edited text is converted.
// Refused text is reported, the box gets the focus with its text selected,
// and false is returned with the field unchanged.
bool TakeSjisText(QLineEdit* edit, const QString& shownText, std::string& field,
                  CMessageBox& messages);

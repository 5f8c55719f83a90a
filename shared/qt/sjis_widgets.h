// Text at the widget boundary.
//
// Names, places, the root name, titles and clipboard text come from other
// people's clients or from files. A widget shows them as the characters they
// are, never as markup: a label or message box that guessed rich text would
// render a name like "<h1>..." as a heading or load the file an <img> tag
// names (a device or a FIFO blocks the window thread, and with it every
// request). So every such text reaches a widget through the functions below,
// and every label is made by NewPlainLabel.
#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "text_codec.h"

class QLabel;
class QWidget;

inline QString QStringFromSjis(std::string_view sjis) {
    return QString::fromStdString(Utf8FromSjis(sjis));
}

// No result when the text holds characters Shift-JIS cannot carry; they are
// then put in `unconvertible`.
inline std::optional<std::string> SjisFromQString(const QString& text,
                                                  QString* unconvertible = nullptr) {
    std::string bad;
    auto sjis = SjisFromUtf8(text.toStdString(), &bad);
    if (!sjis && unconvertible) *unconvertible = QString::fromStdString(bad);
    return sjis;
}

// A label that shows its text as plain characters, whatever is set later.
QLabel* NewPlainLabel(const QString& text, QWidget* parent);

// The message box's text, shown as plain characters. (Inline: the client's
// dialogs are also built into tests without this library.)
inline void SetPlainText(QMessageBox& box, const QString& text) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

// For widgets that take only rich text (tooltips): markup that shows exactly
// `text`, with its spaces and line breaks, and loads nothing.
QString RichTextShowing(const QString& text);

class QLineEdit;
// Makes a field at least as wide as its whole text (an address in an About
// box is no use half shown).
void FitWidthToText(QLineEdit& edit);

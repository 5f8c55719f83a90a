#include "sjis_widgets.h"

#include <QLabel>
#include <QMessageBox>

QLabel* NewPlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void SetPlainText(QMessageBox& box, const QString& text) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

QString RichTextShowing(const QString& text) {
    // The <qt> tag makes the widget take the rest as markup; escaping makes
    // every character of the text literal.
    return QStringLiteral("<qt><p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p></qt>");
}

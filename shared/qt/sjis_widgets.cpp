#include "sjis_widgets.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

QLabel* NewPlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString RichTextShowing(const QString& text) {
    // The <qt> tag makes the widget take the rest as markup; escaping makes
    // every character of the text literal.
    return QStringLiteral("<qt><p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p></qt>");
}

void FitWidthToText(QLineEdit& edit) {
    const QFontMetrics metrics(edit.font());
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    const QMargins margins = edit.textMargins();
    // The field keeps 2 pixels of its own on each side of the text, and the
    // cursor needs one more.
    edit.setMinimumWidth(metrics.horizontalAdvance(edit.text()) + 2 * frame + margins.left() +
                         margins.right() + 2 * 2 + metrics.averageCharWidth());
}

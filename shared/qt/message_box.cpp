/*
 * Shows message boxes while letting tests answer them. Ask records the text and the count, builds
 * the box, and then takes the first answer available: the inspector's, a queued one, the quiet
 * answer, or the user's choice.
 */
#include "message_box.h"

#include "sjis_widgets.h"

QMessageBox::StandardButton CMessageBox::Ask(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    m_lastText = text;
    ++m_count;
    QMessageBox box(icon, title, QString(), buttons, parent);
    SetPlainText(box, text);
    box.setDefaultButton(defaultButton);
    // The inspector takes precedence over queued answers, which stay queued.
    if (m_inspect) return m_inspect(box);
    if (!m_answers.empty()) {
        const QMessageBox::StandardButton answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    if (m_quiet) return m_quietAnswer;
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMessageBox::Tell(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text) {
    // The answer is discarded, so a queued answer is used up by a notice too.
    Ask(parent, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

// Message boxes of a window, with a seam for tests: an answer queued with
// SetNextAnswer is returned by the next question without showing anything,
// and every text asked or shown is remembered. Texts are shown as plain
// characters: they often hold a participant's name.
#pragma once

#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>

class QWidget;

class CMessageBox {
public:
    // A question; the button the user pressed (or the queued answer).
    QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton);
    // A notice with an OK button.
    void Tell(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

    // Test seam: answer the next question (or close the next notice) at once.
    void SetNextAnswer(QMessageBox::StandardButton answer) { m_answers.push_back(answer); }
    // Show nothing at all: notices are only recorded, unanswered questions
    // get `answer`.
    void SetQuiet(bool quiet, QMessageBox::StandardButton answer = QMessageBox::Cancel) {
        m_quiet = quiet;
        m_quietAnswer = answer;
    }
    // Test seam: the box is built as it would be shown and handed to
    // `inspect` instead, which answers it.
    void SetInspector(std::function<QMessageBox::StandardButton(QMessageBox&)> inspect) {
        m_inspect = std::move(inspect);
    }
    const QString& LastText() const { return m_lastText; }
    int Count() const { return m_count; }

private:
    std::deque<QMessageBox::StandardButton> m_answers;
    std::function<QMessageBox::StandardButton(QMessageBox&)> m_inspect;
    QString m_lastText;
    int m_count = 0;
    bool m_quiet = false;
    QMessageBox::StandardButton m_quietAnswer = QMessageBox::Cancel;
};

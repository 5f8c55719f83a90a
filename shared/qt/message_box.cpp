#include "message_box.h"

QMessageBox::StandardButton CMessageBox::Ask(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    lastText_ = text;
    ++count_;
    if (!answers_.empty()) {
        const QMessageBox::StandardButton answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    if (quiet_) return quietAnswer_;
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMessageBox::Tell(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text) {
    Ask(parent, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

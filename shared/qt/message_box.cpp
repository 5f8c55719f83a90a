#include "message_box.h"

#include "sjis_widgets.h"

QMessageBox::StandardButton CMessageBox::Ask(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    lastText_ = text;
    ++count_;
    QMessageBox box(icon, title, QString(), buttons, parent);
    SetPlainText(box, text);
    box.setDefaultButton(defaultButton);
    if (inspect_) return inspect_(box);
    if (!answers_.empty()) {
        const QMessageBox::StandardButton answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    if (quiet_) return quietAnswer_;
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMessageBox::Tell(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                       const QString& text) {
    Ask(parent, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

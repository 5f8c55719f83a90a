/*
 * Accepts a place when PlaceTextRefusal returns no text; otherwise shows that text as a warning
 * and, when an edit box is given, focuses it with its text selected.
 */
#include "place_text_check.h"

#include <QLineEdit>

#include "client_texts.h"

bool AcceptablePlace(const std::string& sjisPlace, QWidget* parent, QLineEdit* edit,
                     CMessageBox& messages) {
    const std::string refusal = PlaceTextRefusal(sjisPlace);
    if (refusal.empty()) return true;
    TellUser(messages, parent, QMessageBox::Warning, QString::fromStdString(refusal));
    if (edit != nullptr) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

#include "place_text_check.h"

#include <QLineEdit>

#include "client_texts.h"

bool AcceptablePlace(const std::string& sjisPlace, QWidget* parent, QLineEdit* edit,
                     const MessageFn& showMessage) {
    const std::string refusal = PlaceTextRefusal(sjisPlace);
    if (refusal.empty()) return true;
    showMessage(parent, MessageKind::Warning, QString::fromStdString(refusal));
    if (edit != nullptr) {
        edit->setFocus();
        edit->selectAll();
    }
    return false;
}

// What the dialog suites share: a recorder that answers message boxes,
// Shift-JIS test data and a finder for controls by their
// name or number.
#pragma once

#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "dialog_builder.h"
#include "dialog_messages.h"
#include "text_codec.h"

struct RecordedMessage {
    QMessageBox::Icon icon;
    QString text;
};

// Attached to a dialog's message boxes: every message is recorded and
// answered at once.
struct MessageRecorder {
    std::vector<RecordedMessage> messages;
    void Attach(CMessageBox& boxes) {
        boxes.SetInspector([this](QMessageBox& box) {
            messages.push_back({box.icon(), box.text()});
            return QMessageBox::Ok;
        });
    }
    QString Last() const { return messages.empty() ? QString() : messages.back().text; }
};

inline std::string Sjis(const char* utf8) {
    std::optional<std::string> sjis = SjisFromUtf8(utf8);
    if (!sjis) qFatal("test text is not Shift-JIS: %s", utf8);
    return *sjis;
}

inline std::vector<std::string> SjisList(std::initializer_list<const char*> utf8) {
    std::vector<std::string> list;
    for (const char* text : utf8) list.push_back(Sjis(text));
    return list;
}

template <typename T>
T* Control(QWidget& dialog, const char* name) {
    T* control = dialog.findChild<T*>(QString::fromUtf8(name));
    if (!control) qFatal("control %s not found", name);
    return control;
}

// By the number the dialog's resource gives the control.
template <typename T>
T* Control(QWidget& dialog, int id) {
    for (T* control : dialog.findChildren<T*>()) {
        if (control->property(kControlIdProperty).toInt() == id) return control;
    }
    qFatal("control %d not found", id);
}

// Opens a dialog the way exec() does, without a modal loop, and lets its
// queued opening work run.
inline void Open(QWidget& dialog) {
    dialog.show();
    QCoreApplication::processEvents();
}

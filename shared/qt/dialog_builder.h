// Fixed-size dialogs built from a table: each control as the dialog's
// resource lists it (id, kind, object name, text and rectangle in dialog
// units), created in table order, which is the order the Tab key walks.
//
// Every control's object name says what it is ("portEdit"); its numeric id
// stays on it as the property "controlId". A label takes the control after
// it as its buddy; group boxes go below the other controls so that they
// never catch a click.
#pragma once

#include <QRect>
#include <QSize>
#include <span>

class QDialog;
class QWidget;

// The dialogs keep the proportions they were designed in: positions in
// dialog units (a quarter of the average character width, an eighth of the
// line height) scaled by the widget's font.
class DialogUnits {
public:
    explicit DialogUnits(const QWidget* widget);
    QRect Rect(int left, int top, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    double m_x;
    double m_y;
};

enum class ControlKind {
    Label,
    Edit,
    Button,
    DefaultButton,
    CheckBox,
    RadioButton,
    GroupBox,
    List
};

struct ControlSpec {
    int id;  // 0 for a control nothing refers to by number
    ControlKind kind;
    const char* name;
    const char* text;  // UTF-8; null for none
    int left, top, width, height;
};

struct DialogSpec {
    const char* title;  // UTF-8
    int width, height;
    std::span<const ControlSpec> controls;
};

inline constexpr const char* kControlIdProperty = "controlId";

// Titles, sizes and fills `dialog` from `spec`.
void BuildDialog(QDialog& dialog, const DialogSpec& spec);

// The built control of that name; a name missing from the table is a
// programming error and stops the program.
QWidget* BuiltControl(const QWidget& dialog, const char* name);
template <typename T>
T* BuiltControl(const QWidget& dialog, const char* name) {
    return static_cast<T*>(BuiltControl(dialog, name));
}

// Controls built from a table: each control as the window's resource lists
// it (id, kind, object name, text and rectangle), created in table order,
// which is the order the Tab key walks. Fixed-size dialogs give their
// rectangles in dialog units; the resizable main windows give theirs in
// pixels of the client area they were designed for.
//
// Every control's object name says what it is ("portEdit"); its numeric id
// stays on it as the property "controlId", so that ControlById, and the
// control layout of a resizable window, find it by number too. A label
// takes the control after it as its buddy; group boxes go below the other
// controls so that they never catch a click.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <span>

#include "control_layout.h"

class QDialog;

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
    ReadOnlyEdit,
    Button,
    DefaultButton,
    CheckBox,
    RadioButton,
    GroupBox,
    List,
    DropDownList,  // a combo box without typing
    StatusLine,    // a plain label in a sunken panel
    Tree,          // the organisation tree (QTreeWidget)
    ReportList,    // rows in columns (QTreeView)
    Custom         // made by the caller's factory
};

struct ControlSpec {
    int id;  // 0 for a control nothing refers to by number
    ControlKind kind;
    const char* name;
    const char* text;  // UTF-8, an edit's first text too; null for none
    int left, top, width, height;
};

struct DialogSpec {
    const char* title;  // UTF-8
    int width, height;
    std::span<const ControlSpec> controls;
};

enum class ControlUnits { Dialog, Pixel };

// Makes the control of a Custom row as a child of `parent`; the controls
// before it in the table exist already.
using CustomControlFactory = std::function<QWidget*(const ControlSpec&, QWidget& parent)>;

// Titles, sizes and fills `dialog` from `spec`.
void BuildDialog(QDialog& dialog, const DialogSpec& spec);

// Creates the table's controls as children of `parent`, placed in `units`.
void BuildControls(QWidget& parent, std::span<const ControlSpec> controls, ControlUnits units,
                   const CustomControlFactory& custom = {});

// A resizable main window's client area ("clientArea"): a plain widget of
// the designed size that fills `window` below the menu bar the window's
// vertical layout may get; the controls are its children.
QWidget* NewClientArea(QWidget& window, QSize designed);

// The built control of that name; a name missing from the table is a
// programming error and stops the program.
QWidget* BuiltControl(const QWidget& dialog, const char* name);
template <typename T>
T* BuiltControl(const QWidget& dialog, const char* name) {
    return static_cast<T*>(BuiltControl(dialog, name));
}

// The control below `owner` with that numeric id, or null.
QWidget* ControlById(const QWidget& owner, int id);
template <typename T>
T* ControlById(const QWidget& owner, int id) {
    return qobject_cast<T*>(ControlById(owner, id));
}

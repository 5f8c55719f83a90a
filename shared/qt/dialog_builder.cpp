/*
 * Turns tables of control rows into Qt widgets and places them. BuildDialog sets the dialog's
 * title and fixes its size in dialog units, then hands the rows to BuildControls. BuildControls
 * makes each widget through NewControl, names it and stores its id, and sets its geometry in
 * dialog units or pixels. It also pairs each label with the next control and finally lowers group
 * boxes. DialogUnits converts units using the target widget's font, so one table scales with the
 * font, and BuiltControl and ControlById find the built widgets again by object name or by the id
 * property.
 */
#include "dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "sjis_widgets.h"

namespace {

QWidget* NewButton(QWidget& parent, const QString& text, bool isDefault) {
    auto* button = new QPushButton(text, &parent);
    if (isDefault) button->setDefault(true);
    return button;
}

QWidget* NewEdit(QWidget& parent, const QString& text, bool readOnly) {
    auto* edit = new QLineEdit(text, &parent);
    edit->setReadOnly(readOnly);
    return edit;
}

// Every kind in the enum returns a widget here; only a Custom row without a factory, or a value
// outside the enum, falls through to qFatal. A null text becomes an empty QString.
QWidget* NewControl(QWidget& parent, const ControlSpec& spec, const CustomControlFactory& custom) {
    const QString text = spec.text ? QString::fromUtf8(spec.text) : QString();
    switch (spec.kind) {
        case ControlKind::Label:
            return NewPlainLabel(text, &parent);
        case ControlKind::Edit:
        case ControlKind::ReadOnlyEdit:
            return NewEdit(parent, text, spec.kind == ControlKind::ReadOnlyEdit);
        case ControlKind::Button:
        case ControlKind::DefaultButton:
            return NewButton(parent, text, spec.kind == ControlKind::DefaultButton);
        case ControlKind::CheckBox:
            return new QCheckBox(text, &parent);
        case ControlKind::RadioButton:
            return new QRadioButton(text, &parent);
        case ControlKind::GroupBox:
            return new QGroupBox(text, &parent);
        case ControlKind::List: {
            auto* list = new QListWidget(&parent);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            return list;
        }
        case ControlKind::DropDownList: {
            auto* combo = new QComboBox(&parent);
            combo->setEditable(false);
            return combo;
        }
        case ControlKind::StatusLine: {
            QLabel* line = NewPlainLabel(text, &parent);
            line->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return line;
        }
        case ControlKind::Tree:
            return new QTreeWidget(&parent);
        case ControlKind::ReportList:
            return new QTreeView(&parent);
        case ControlKind::Custom:
            // The factory gets the row and the parent; earlier rows are already built, so it may
            // look them up.
            if (custom) return custom(spec, parent);
            break;
    }
    qFatal("control \"%s\" has no way to be made", spec.name);
}

}  // namespace

DialogUnits::DialogUnits(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    // Example: an average character width of 8 and a line height of 16 pixels give m_x 2 and m_y
    // 2.
    m_x = metrics.averageCharWidth() / 4.0;
    m_y = metrics.height() / 8.0;
}

QRect DialogUnits::Rect(int left, int top, int width, int height) const {
    // Each value is scaled on its own and rounded to the nearest pixel; with m_x and m_y of 2,
    // Rect(10, 20, 50, 14) gives x 20, y 40, width 100, height 28.
    return {static_cast<int>(std::lround(left * m_x)), static_cast<int>(std::lround(top * m_y)),
            static_cast<int>(std::lround(width * m_x)),
            static_cast<int>(std::lround(height * m_y))};
}

QSize DialogUnits::Size(int width, int height) const {
    return {static_cast<int>(std::lround(width * m_x)),
            static_cast<int>(std::lround(height * m_y))};
}

void BuildDialog(QDialog& dialog, const DialogSpec& spec) {
    dialog.setWindowTitle(QString::fromUtf8(spec.title));
    const DialogUnits du(&dialog);
    // A fixed size keeps the dialog-unit positions of its controls valid.
    dialog.setFixedSize(du.Size(spec.width, spec.height));
    BuildControls(dialog, spec.controls, ControlUnits::Dialog);
}

void BuildControls(QWidget& parent, std::span<const ControlSpec> controls, ControlUnits units,
                   const CustomControlFactory& custom) {
    // Units come from the parent's font, which its children inherit unless they change it.
    const DialogUnits du(&parent);
    std::vector<QWidget*> groups;
    QLabel* waitingLabel = nullptr;
    for (const ControlSpec& c : controls) {
        QWidget* control = NewControl(parent, c, custom);
        control->setObjectName(QString::fromUtf8(c.name));
        // Id 0 means no number, so such controls get no property and ControlById cannot find them.
        if (c.id != 0) control->setProperty(kControlIdProperty, c.id);
        control->setGeometry(units == ControlUnits::Dialog
                                 ? du.Rect(c.left, c.top, c.width, c.height)
                                 : QRect(c.left, c.top, c.width, c.height));
        // The label from the previous row takes this control as its buddy, whatever its kind; the
        // waiting label is reset on every row, so a label only reaches the row right after it.
        if (waitingLabel) waitingLabel->setBuddy(control);
        waitingLabel = c.kind == ControlKind::Label ? static_cast<QLabel*>(control) : nullptr;
        if (c.kind == ControlKind::GroupBox) groups.push_back(control);
    }
    // Lowered after the loop, once all siblings exist, so each group box ends up beneath every
    // other control of the parent.
    for (QWidget* group : groups) group->lower();
}

QWidget* NewClientArea(QWidget& window, QSize designed) {
    // Zero margins and spacing let the area fill the window exactly; a menu bar the window adds to
    // this layout sits above it.
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* area = new QWidget(&window);
    area->setObjectName(QStringLiteral("clientArea"));
    // The minimum keeps the area from shrinking to nothing when the window is made small.
    area->setMinimumSize(120, 100);
    area->resize(designed);
    outer->addWidget(area);
    return area;
}

QWidget* BuiltControl(const QWidget& dialog, const char* name) {
    auto* control = dialog.findChild<QWidget*>(QString::fromUtf8(name));
    // qFatal ends the program, so callers never receive null.
    if (!control) qFatal("dialog control \"%s\" is not in its table", name);
    return control;
}

QWidget* ControlById(const QWidget& owner, int id) {
    // Searches all descendants, not only direct children.
    return FindControl(&owner, id, Qt::FindChildrenRecursively);
}

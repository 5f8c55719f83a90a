#include "dialog_builder.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <vector>

#include "sjis_widgets.h"

namespace {

QWidget* NewControl(QDialog& dialog, const ControlSpec& spec) {
    const QString text = spec.text ? QString::fromUtf8(spec.text) : QString();
    switch (spec.kind) {
        case ControlKind::Label:
            return NewPlainLabel(text, &dialog);
        case ControlKind::Edit:
            return new QLineEdit(&dialog);
        case ControlKind::Button:
            return new QPushButton(text, &dialog);
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(text, &dialog);
            button->setDefault(true);
            return button;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(text, &dialog);
        case ControlKind::RadioButton:
            return new QRadioButton(text, &dialog);
        case ControlKind::GroupBox:
            return new QGroupBox(text, &dialog);
        case ControlKind::List: {
            auto* list = new QListWidget(&dialog);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            return list;
        }
    }
    return nullptr;
}

}  // namespace

DialogUnits::DialogUnits(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    m_x = metrics.averageCharWidth() / 4.0;
    m_y = metrics.height() / 8.0;
}

QRect DialogUnits::Rect(int left, int top, int width, int height) const {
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
    dialog.setFixedSize(du.Size(spec.width, spec.height));
    std::vector<QWidget*> groups;
    QLabel* waitingLabel = nullptr;
    for (const ControlSpec& c : spec.controls) {
        QWidget* control = NewControl(dialog, c);
        control->setObjectName(QString::fromUtf8(c.name));
        if (c.id != 0) control->setProperty(kControlIdProperty, c.id);
        control->setGeometry(du.Rect(c.left, c.top, c.width, c.height));
        if (waitingLabel) waitingLabel->setBuddy(control);
        waitingLabel = c.kind == ControlKind::Label ? static_cast<QLabel*>(control) : nullptr;
        if (c.kind == ControlKind::GroupBox) groups.push_back(control);
    }
    for (QWidget* group : groups) group->lower();
}

QWidget* BuiltControl(const QWidget& dialog, const char* name) {
    auto* control = dialog.findChild<QWidget*>(QString::fromUtf8(name));
    if (!control) qFatal("dialog control \"%s\" is not in its table", name);
    return control;
}

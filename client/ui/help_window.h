// The client's own short help page, shown in a window of its own.
#pragma once

#include <QWidget>

QWidget* CreateHelpWindow(QWidget* owner);

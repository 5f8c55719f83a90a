// The one check every place text the user types passes before a dialog
// takes it: not empty (the server would answer success and change nothing)
// and short enough for the settings to give it back.
#pragma once

#include <string>

#include "dialog_messages.h"

class QLineEdit;

// True when `sjisPlace` can be taken. Otherwise the user is told why and,
// when `edit` is given, it gets the focus with its text selected.
bool AcceptablePlace(const std::string& sjisPlace, QWidget* parent, QLineEdit* edit,
                     CMessageBox& messages);

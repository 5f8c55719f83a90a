// Places the program reports on the user's behalf (away, back, a return
// time come): each becomes the selection and join a user's choice makes.
#pragma once

#include <string>

#include "presence_switch.h"

class CClientDlg;
struct ClientSettings;

// `text` as its item when it is on the list, otherwise through the
// temporary item.
void ReportPlaceText(CClientDlg& window, ClientSettings& settings, const std::string& text);
// What the list showed, again; false when that item is gone.
bool ReportShownPlace(CClientDlg& window, ClientSettings& settings, const ShownPlace& shown);

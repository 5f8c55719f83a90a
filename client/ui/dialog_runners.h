// How the main window opens its dialogs: each runs window-modal without a
// nested event loop and reports its result to a callback. Tests put their
// own runners in CClientDlg instead.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "connect_prop_dlg.h"

class QWidget;

using ConnectPropsRunner =
    std::function<void(QWidget* parent, const ConnectValues& values,
                       std::function<void(bool ok, const ConnectValues&)> done)>;
using TempPlaceRunner = std::function<void(QWidget* parent, const std::string& text,
                                           std::function<void(bool ok, const std::string&)> done)>;
// `done` gets the combination and the separator (the latter also after Cancel).
using CombiPlaceRunner = std::function<void(
    QWidget* parent, const std::vector<std::string>& places, const std::string& combination,
    const std::string& separator,
    std::function<void(bool ok, const std::string& combination, const std::string& separator)>
        done)>;
using PlaceListRunner =
    std::function<void(QWidget* parent, const std::vector<std::string>& places,
                       std::function<void(bool ok, const std::vector<std::string>&)> done)>;

// The real dialogs.
void RunConnectPropDialog(QWidget* parent, const ConnectValues& values,
                          std::function<void(bool, const ConnectValues&)> done);
void RunTempPlaceDialog(QWidget* parent, const std::string& text,
                        std::function<void(bool, const std::string&)> done);
void RunCombiPlaceDialog(QWidget* parent, const std::vector<std::string>& places,
                         const std::string& combination, const std::string& separator,
                         std::function<void(bool, const std::string&, const std::string&)> done);
void RunPlaceListDialog(QWidget* parent, const std::vector<std::string>& places,
                        std::function<void(bool, const std::vector<std::string>&)> done);

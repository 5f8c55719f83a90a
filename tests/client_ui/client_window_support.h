// What the client-window suites share: a started client window for a
// participant, with the three places they use, pointed at a server on
// loopback.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_dlg.h"
#include "client_settings.h"

// The window refers to its settings, so `kept` holds them as long as the
// suite needs them (the last one made is kept.back()). `adjust` changes the
// settings before the window is made.
std::unique_ptr<CClientDlg> StartClientWindow(std::vector<std::unique_ptr<ClientSettings>>& kept,
                                              int port, const std::string& directory,
                                              const char* nameUtf8,
                                              const std::function<void(ClientSettings&)>& adjust);

// Tells the service manager how the server is doing, through the socket it
// names in NOTIFY_SOCKET (a unit of Type=notify waits for "READY=1" before it
// counts the server as started). Without that variable nothing is sent.
#pragma once

#include <string_view>

// Sends one state message such as "READY=1" or "STOPPING=1"; true when it
// was sent. Never blocks: a full socket drops the message.
bool NotifyServiceManager(std::string_view state);

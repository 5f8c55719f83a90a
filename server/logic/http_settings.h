// Settings of the web board and of who may connect, kept with the server's
// other settings in section "Connect".
#pragma once

#include <string>

class CProfileStore;

struct WebSettings {
    int httpPort = 0;         // "HttpPort": 0 = no web board
    std::string httpAddress;  // "HttpAddress": address to listen on; empty = all
    std::string allowFrom;    // "AllowFrom": addresses and networks; empty = everyone
};

void ReadWebSettings(CProfileStore& store, WebSettings& settings);
void WriteWebSettings(CProfileStore& store, const WebSettings& settings);

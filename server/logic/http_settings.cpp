#include "http_settings.h"

#include "profile_store.h"

namespace {
constexpr const char* kSection = "Connect";
}

void ReadWebSettings(CProfileStore& store, WebSettings& s) {
    s.httpPort = store.GetInt(kSection, "HttpPort", 0);
    s.httpAddress = store.GetString(kSection, "HttpAddress", "");
    s.allowFrom = store.GetString(kSection, "AllowFrom", "");
}

void WriteWebSettings(CProfileStore& store, const WebSettings& s) {
    store.WriteInt(kSection, "HttpPort", s.httpPort);
    store.WriteString(kSection, "HttpAddress", s.httpAddress);
    store.WriteString(kSection, "AllowFrom", s.allowFrom);
}

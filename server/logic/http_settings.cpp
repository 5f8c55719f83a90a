#include "http_settings.h"

#include <climits>

#include "profile_store.h"

namespace {

constexpr const char* kSection = "Connect";

// A store that never held these keys keeps its text exactly as before: a
// key is written when it differs from its default or is there already (so
// that going back to the default is saved too).
bool HasInt(CProfileStore& store, const char* key) {
    return store.GetInt(kSection, key, INT_MIN) == store.GetInt(kSection, key, INT_MIN + 1);
}

bool HasString(CProfileStore& store, const char* key) {
    return store.GetString(kSection, key, "\x01") == store.GetString(kSection, key, "\x02");
}

void WriteInt(CProfileStore& store, const char* key, int value, int defaultValue) {
    if (value != defaultValue || HasInt(store, key)) store.WriteInt(kSection, key, value);
}

void WriteString(CProfileStore& store, const char* key, const std::string& value) {
    if (!value.empty() || HasString(store, key)) store.WriteString(kSection, key, value);
}

}  // namespace

void ReadWebSettings(CProfileStore& store, WebSettings& s) {
    s.httpPort = store.GetInt(kSection, "HttpPort", 0);
    s.httpAddress = store.GetString(kSection, "HttpAddress", "");
    s.allowFrom = store.GetString(kSection, "AllowFrom", "");
}

void WriteWebSettings(CProfileStore& store, const WebSettings& s) {
    WriteInt(store, "HttpPort", s.httpPort, 0);
    WriteString(store, "HttpAddress", s.httpAddress);
    WriteString(store, "AllowFrom", s.allowFrom);
}

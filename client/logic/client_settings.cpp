#include "client_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "profile_store.h"
#include "program_location.h"
#include "text_codec.h"

namespace {

constexpr const char* kConnect = "Connect";
constexpr const char* kPlace = "Place";
constexpr const char* kWindowState = "WindowState";
constexpr const char* kOption = "Option";
constexpr const char* kDefaultExitPlace = "\x8b\x41\x91\xee";  // 帰宅
constexpr const char* kPresence = "Presence";
// What "Number" reads as when the key is not there at all.
constexpr int kNumberAbsent = std::numeric_limits<int>::min();

// An integer key whose field is not a plain int, or is stored reshaped.
struct IntAccess {
    int (*get)(const ClientSettings&);
    void (*set)(ClientSettings&, int);
};
// "Number" with Place[0..Number-1].
struct PlaceList {};

using Field =
    std::variant<int ClientSettings::*, std::string ClientSettings::*, IntAccess, PlaceList>;

struct SettingKey {
    const char* section;
    const char* key;
    int intDefault;
    // For a string key; null there means the caller's default ("MyName").
    const char* stringDefault;
    Field field;
};

// Every key once, in the order it is written (a new ini file lists them so);
// reads follow the same order. The first is the store switch, which always
// lives in the per-user store.
const SettingKey kClientSettingKeys[] = {
    {kConnect, "OptionBit1", 0, nullptr,
     IntAccess{[](const ClientSettings& s) { return static_cast<int>(s.optionBits); },
               [](ClientSettings& s, int v) { s.optionBits = static_cast<std::uint32_t>(v); }}},
    {kConnect, "MyName", 0, nullptr, &ClientSettings::myName},
    {kConnect, "Port", 1024, nullptr, &ClientSettings::port},
    {kConnect, "IPAddress", 0, "0.0.0.0", &ClientSettings::serverAddress},
    {kConnect, "ConnectOnStart", 0, nullptr, &ClientSettings::connectOnStart},
    {kConnect, "ExitStyle", 0, nullptr, &ClientSettings::exitStyle},
    {kConnect, "ExitPlace", 0, kDefaultExitPlace, &ClientSettings::exitPlace},
    {kConnect, "RefreshCycle", 10, nullptr, &ClientSettings::refreshCycle},
    {kConnect, "CurrentPath", 0, "", &ClientSettings::currentPath},
    {kPlace, "Number", kNumberAbsent, nullptr, PlaceList{}},
    {kPlace, "TempPlace", 0, "", &ClientSettings::tempPlace},
    {kPlace, "CombiPlace", 0, "", &ClientSettings::combiPlace},
    {kPlace, "CombiSeparator", 0, ",", &ClientSettings::combiSeparator},
    {kWindowState, "Left", 0, nullptr, &ClientSettings::left},
    {kWindowState, "Top", 0, nullptr, &ClientSettings::top},
    {kWindowState, "ShowCmd", 5, nullptr, &ClientSettings::showCmd},
    {kWindowState, "ListTop", 0, nullptr,
     IntAccess{[](const ClientSettings& s) { return s.listRect.top; },
               [](ClientSettings& s, int v) { s.listRect.top = v; }}},
    {kWindowState, "ListLeft", 0, nullptr,
     IntAccess{[](const ClientSettings& s) { return s.listRect.left; },
               [](ClientSettings& s, int v) { s.listRect.left = v; }}},
    // Stored as extents; read after their origins above.
    {kWindowState, "ListHeigth", 0, nullptr,
     IntAccess{[](const ClientSettings& s) { return s.listRect.bottom - s.listRect.top; },
               [](ClientSettings& s, int v) { s.listRect.bottom = s.listRect.top + v; }}},
    {kWindowState, "ListWidth", 0, nullptr,
     IntAccess{[](const ClientSettings& s) { return s.listRect.right - s.listRect.left; },
               [](ClientSettings& s, int v) { s.listRect.right = s.listRect.left + v; }}},
    {kWindowState, "HeaderWidth1", -1, nullptr, &ClientSettings::headerWidth1},
    {kWindowState, "HeaderWidth2", -1, nullptr, &ClientSettings::headerWidth2},
    {kWindowState, "TreeWidth", 0, nullptr, &ClientSettings::treeWidth},
    // Only bit 0 means anything; it is written as exactly 0 or 1.
    {kWindowState, "DWDATA1", 0, nullptr,
     IntAccess{[](const ClientSettings& s) { return (s.dwData1 & 1) ? 1 : 0; },
               [](ClientSettings& s, int v) { s.dwData1 = v; }}},
    {kOption, "dwOption1", 0, nullptr, &ClientSettings::viewFlags},
};

std::string PlaceKey(int index) { return "Place[" + std::to_string(index) + "]"; }

// Empty entries are skipped so that the list closes up. Only an absent
// "Number" means a first start: a list the user emptied is saved as 0 and
// must not come back as the default places.
void LoadPlaces(CProfileStore& store, const SettingKey& k, ClientSettings& s) {
    const int number = store.GetInt(k.section, k.key, k.intDefault);
    s.places.clear();
    if (number == kNumberAbsent) {
        s.places = DefaultPlaces();
        return;
    }
    for (int i = 0; i < number; ++i) {
        std::string place = store.GetString(k.section, PlaceKey(i), "");
        if (!place.empty()) s.places.push_back(std::move(place));
    }
}

void SavePlaces(CProfileStore& store, const SettingKey& k, const ClientSettings& s) {
    const int count = static_cast<int>(s.places.size());
    store.WriteInt(k.section, k.key, count);
    for (int i = 0; i < count; ++i) store.WriteString(k.section, PlaceKey(i), s.places[i]);
}

void LoadKey(CProfileStore& store, const SettingKey& k, ClientSettings& s,
             const std::string& defaultName) {
    const auto readInt = [&] { return store.GetInt(k.section, k.key, k.intDefault); };
    std::visit(
        [&](const auto& field) {
            using F = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<F, int ClientSettings::*>) {
                s.*field = readInt();
            } else if constexpr (std::is_same_v<F, std::string ClientSettings::*>) {
                const char* fallback = k.stringDefault ? k.stringDefault : defaultName.c_str();
                s.*field = store.GetString(k.section, k.key, fallback);
            } else if constexpr (std::is_same_v<F, IntAccess>) {
                field.set(s, readInt());
            } else {
                LoadPlaces(store, k, s);
            }
        },
        k.field);
}

void SaveKey(CProfileStore& store, const SettingKey& k, const ClientSettings& s) {
    std::visit(
        [&](const auto& field) {
            using F = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<F, int ClientSettings::*>) {
                store.WriteInt(k.section, k.key, s.*field);
            } else if constexpr (std::is_same_v<F, std::string ClientSettings::*>) {
                store.WriteString(k.section, k.key, s.*field);
            } else if constexpr (std::is_same_v<F, IntAccess>) {
                store.WriteInt(k.section, k.key, field.get(s));
            } else {
                SavePlaces(store, k, s);
            }
        },
        k.field);
}

// "OptionBit1" is always in the per-user store; bit 0 moves every other key
// to the ini file.
void OpenStore(CProfileStore& store, const ClientStorePaths& paths, std::uint32_t optionBits) {
    if (optionBits & 1u) {
        store.Close();
        store.Open(RegistryRoot::None, nullptr, paths.iniPath.c_str());
    }
}

std::string FileStem(const std::string& path) {
    std::string name = path;
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string Utf8ToSjisOrEmpty(const char* utf8) {
    if (utf8 == nullptr) return {};
    auto sjis = SjisFromUtf8(utf8);
    return sjis ? *sjis : std::string();
}

// The "Presence" section: away on lock and idle, the return time, the tray
// and the watched participants.
void LoadPresence(CProfileStore& store, ClientSettings& s) {
    s.autoAway = store.GetInt(kPresence, "AutoAway", 1);
    s.lockPlace = store.GetString(kPresence, "LockPlace", DefaultAwayPlace().c_str());
    s.idleMinutes = store.GetInt(kPresence, "IdleMinutes", 0);
    s.idlePlace = store.GetString(kPresence, "IdlePlace", DefaultAwayPlace().c_str());
    const std::string returnAt = store.GetString(kPresence, "ReturnAt", "0");
    s.returnAt = std::strtoll(returnAt.c_str(), nullptr, 10);
    s.returnPlace = store.GetString(kPresence, "ReturnPlace", "");
    s.returnSelection = store.GetInt(kPresence, "ReturnSelection", 0);
    s.returnTempPlace = store.GetString(kPresence, "ReturnTempPlace", "");
    s.trayResident = store.GetInt(kPresence, "TrayResident", 0);
    s.watchedNames.clear();
    const int watched = store.GetInt(kPresence, "WatchNumber", 0);
    for (int i = 0; i < watched; ++i) {
        std::string name = store.GetString(kPresence, "Watch[" + std::to_string(i) + "]", "");
        if (!name.empty()) s.watchedNames.push_back(std::move(name));
    }
}

// A store that never held these keys is left as earlier versions wrote it
// while they keep their defaults; once written they are kept current.
void SavePresence(CProfileStore& store, const ClientSettings& s) {
    const ClientSettings defaults;
    const bool stored = store.GetInt(kPresence, "AutoAway", kNumberAbsent) != kNumberAbsent;
    if (!stored && s.autoAway == defaults.autoAway && s.lockPlace == defaults.lockPlace &&
        s.idleMinutes == defaults.idleMinutes && s.idlePlace == defaults.idlePlace &&
        s.returnAt == 0 && s.trayResident == 0 && s.watchedNames.empty()) {
        return;
    }
    store.WriteInt(kPresence, "AutoAway", s.autoAway);
    store.WriteString(kPresence, "LockPlace", s.lockPlace);
    store.WriteInt(kPresence, "IdleMinutes", s.idleMinutes);
    store.WriteString(kPresence, "IdlePlace", s.idlePlace);
    store.WriteString(kPresence, "ReturnAt", std::to_string(s.returnAt));
    store.WriteString(kPresence, "ReturnPlace", s.returnPlace);
    store.WriteInt(kPresence, "ReturnSelection", s.returnSelection);
    store.WriteString(kPresence, "ReturnTempPlace", s.returnTempPlace);
    store.WriteInt(kPresence, "TrayResident", s.trayResident);
    store.WriteInt(kPresence, "WatchNumber", static_cast<int>(s.watchedNames.size()));
    for (std::size_t i = 0; i < s.watchedNames.size(); ++i) {
        store.WriteString(kPresence, "Watch[" + std::to_string(i) + "]", s.watchedNames[i]);
    }
}

}  // namespace

ClientSettings::ClientSettings()
    : exitPlace(DefaultExitPlace()),
      places(DefaultPlaces()),
      lockPlace(DefaultAwayPlace()),
      idlePlace(DefaultAwayPlace()) {}

ClientStorePaths ClientStorePathsFor(const std::string& programPath,
                                     const std::string& programDirectory) {
    std::string name = FileStem(programPath);
    if (name.empty()) name = "ZUVuviro";
    return {SettingsKeyPath(name), FileInDirectory(programDirectory, "ZUVuviro.ini")};
}

std::vector<std::string> DefaultPlaces() {
    return {
        "\x8d\xdd\x8e\xba",          // 在室
        "\x8b\x41\x91\xee",          // 帰宅
        "\x83\x67\x83\x43\x83\x8c",  // トイレ
        "\x8b\x69\x89\x8c\x8e\xba",  // 喫煙室
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split only to end the escape
        "\x89\xef\x8b\x63\x8e\xba\x82\x60\x81\x40\x93\xe0\x90\xfc"
        "123",  // 会議室Ａ　内線123
        "\x89\xef\x8b\x63\x8e\xba\x82\x77\x81\x40\x93\xe0\x90\xfc"
        "456",  // 会議室Ｘ　内線456
        "\x8a\x4f\x89\xf1\x82\xe8\x81\x40"
        "rivu",              // 外回り　rivu
        "\x94\xe9\x96\xa7",  // 秘密
    };
}

std::string DefaultExitPlace() { return kDefaultExitPlace; }

std::string DefaultAwayPlace() { return "\x97\xa3\x90\xc8"; }  // 離席

std::string DefaultUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        if (found->pw_gecos) {
            std::string full = found->pw_gecos;
            full = full.substr(0, full.find(','));
            if (auto sjis = Utf8ToSjisOrEmpty(full.c_str()); !sjis.empty()) return sjis;
        }
    }
    char logon[256] = {};
    if (getlogin_r(logon, sizeof logon) == 0 && logon[0] != '\0') {
        if (auto sjis = Utf8ToSjisOrEmpty(logon); !sjis.empty()) return sjis;
    }
    if (found && found->pw_name) return Utf8ToSjisOrEmpty(found->pw_name);
    return {};
}

void LoadSettings(ClientSettings& s, const ClientStorePaths& paths,
                  const std::string& defaultName) {
    CProfileStore store;
    store.Open(RegistryRoot::CurrentUser, paths.keyPath.c_str(), nullptr);
    const std::span keys(kClientSettingKeys);
    LoadKey(store, keys.front(), s, defaultName);
    OpenStore(store, paths, s.optionBits);
    for (const SettingKey& k : keys.subspan(1)) LoadKey(store, k, s, defaultName);
    LoadPresence(store, s);
    store.Close();
}

void SaveSettings(const ClientSettings& s, const ClientStorePaths& paths) {
    CProfileStore store;
    store.Open(RegistryRoot::CurrentUser, paths.keyPath.c_str(), nullptr);
    const std::span keys(kClientSettingKeys);
    SaveKey(store, keys.front(), s);
    OpenStore(store, paths, s.optionBits);
    for (const SettingKey& k : keys.subspan(1)) SaveKey(store, k, s);
    SavePresence(store, s);
    store.Close();
}

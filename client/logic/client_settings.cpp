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
constexpr const char* kDefaultAwayPlace = "\x97\xa3\x90\xc8";  // 離席
// What "Number" reads as when the key is not there at all.
constexpr int kNumberAbsent = std::numeric_limits<int>::min();

// An integer key whose field is not a plain int, or is stored reshaped.
struct IntAccess {
    int (*get)(const ClientSettings&);
    void (*set)(ClientSettings&, int);
};
// A count key with item[0..count-1]; empty items close up. Where the count
// key is absent, `absentMeansDefaults` gives DefaultPlaces(), else nothing.
struct NameList {
    std::vector<std::string> ClientSettings::*field;
    const char* item;
    bool absentMeansDefaults;
};

// A 64-bit number, stored as its decimal text.
using Int64Field = std::int64_t ClientSettings::*;

using Field = std::variant<int ClientSettings::*, std::string ClientSettings::*, Int64Field,
                           IntAccess, NameList>;

// When a key is written: always, or (for keys later versions added) only
// once its group is in the store or differs from the defaults, so that a
// store earlier versions wrote stays as it was while nothing is used.
enum class Written { Always, OnceUsed };

struct SettingKey {
    const char* section;
    const char* key;
    int intDefault;
    // For a string key; null there means the caller's default ("MyName").
    const char* stringDefault;
    Field field;
    Written written = Written::Always;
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
    {kPlace, "Number", kNumberAbsent, nullptr, NameList{&ClientSettings::places, "Place", true}},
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
    // Away on lock and idle, the return time, the tray, the watched names.
    {kPresence, "AutoAway", 1, nullptr, &ClientSettings::autoAway, Written::OnceUsed},
    {kPresence, "LockPlace", 0, kDefaultAwayPlace, &ClientSettings::lockPlace, Written::OnceUsed},
    {kPresence, "IdleMinutes", 0, nullptr, &ClientSettings::idleMinutes, Written::OnceUsed},
    {kPresence, "IdlePlace", 0, kDefaultAwayPlace, &ClientSettings::idlePlace, Written::OnceUsed},
    {kPresence, "ReturnAt", 0, "0", &ClientSettings::returnAt, Written::OnceUsed},
    {kPresence, "ReturnPlace", 0, "", &ClientSettings::returnPlace, Written::OnceUsed},
    {kPresence, "ReturnSelection", 0, nullptr, &ClientSettings::returnSelection, Written::OnceUsed},
    {kPresence, "ReturnTempPlace", 0, "", &ClientSettings::returnTempPlace, Written::OnceUsed},
    {kPresence, "TrayResident", 0, nullptr, &ClientSettings::trayResident, Written::OnceUsed},
    {kPresence, "WatchNumber", 0, nullptr, NameList{&ClientSettings::watchedNames, "Watch", false},
     Written::OnceUsed},
};

std::string ItemKey(const NameList& list, int index) {
    return std::string(list.item) + "[" + std::to_string(index) + "]";
}

// Only an absent count means a first start: a place list the user emptied
// is saved as 0 and must not come back as the default places.
void LoadList(CProfileStore& store, const SettingKey& k, const NameList& list, ClientSettings& s) {
    const int number = store.GetInt(k.section, k.key, k.intDefault);
    std::vector<std::string>& names = s.*list.field;
    names.clear();
    if (number == kNumberAbsent && list.absentMeansDefaults) {
        names = DefaultPlaces();
        return;
    }
    for (int i = 0; i < number; ++i) {
        std::string name = store.GetString(k.section, ItemKey(list, i), "");
        if (!name.empty()) names.push_back(std::move(name));
    }
}

void SaveList(CProfileStore& store, const SettingKey& k, const NameList& list,
              const ClientSettings& s) {
    const std::vector<std::string>& names = s.*list.field;
    const int count = static_cast<int>(names.size());
    store.WriteInt(k.section, k.key, count);
    for (int i = 0; i < count; ++i) store.WriteString(k.section, ItemKey(list, i), names[i]);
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
            } else if constexpr (std::is_same_v<F, Int64Field>) {
                const std::string text = store.GetString(k.section, k.key, k.stringDefault);
                s.*field = std::strtoll(text.c_str(), nullptr, 10);
            } else if constexpr (std::is_same_v<F, IntAccess>) {
                field.set(s, readInt());
            } else {
                LoadList(store, k, field, s);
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
            } else if constexpr (std::is_same_v<F, Int64Field>) {
                store.WriteString(k.section, k.key, std::to_string(s.*field));
            } else if constexpr (std::is_same_v<F, IntAccess>) {
                store.WriteInt(k.section, k.key, field.get(s));
            } else {
                SaveList(store, k, field, s);
            }
        },
        k.field);
}

bool HoldsDefault(const SettingKey& k, const ClientSettings& s, const ClientSettings& defaults) {
    return std::visit(
        [&](const auto& field) {
            using F = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<F, IntAccess>) {
                return field.get(s) == field.get(defaults);
            } else if constexpr (std::is_same_v<F, NameList>) {
                return s.*field.field == defaults.*field.field;
            } else {
                return s.*field == defaults.*field;
            }
        },
        k.field);
}

// The keys written only once used are written together: when the store
// holds the first of them already, or any of them differs from its default.
bool OnceUsedKeysWanted(CProfileStore& store, std::span<const SettingKey> keys,
                        const ClientSettings& s) {
    const ClientSettings defaults;
    bool first = true;
    for (const SettingKey& k : keys) {
        if (k.written != Written::OnceUsed) continue;
        if (first && store.GetInt(k.section, k.key, kNumberAbsent) != kNumberAbsent) return true;
        first = false;
        if (!HoldsDefault(k, s, defaults)) return true;
    }
    return false;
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

std::string DefaultAwayPlace() { return kDefaultAwayPlace; }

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
    store.Close();
}

void SaveSettings(const ClientSettings& s, const ClientStorePaths& paths) {
    CProfileStore store;
    store.Open(RegistryRoot::CurrentUser, paths.keyPath.c_str(), nullptr);
    const std::span keys(kClientSettingKeys);
    SaveKey(store, keys.front(), s);
    OpenStore(store, paths, s.optionBits);
    const bool onceUsed = OnceUsedKeysWanted(store, keys, s);
    for (const SettingKey& k : keys.subspan(1))
        if (k.written == Written::Always || onceUsed) SaveKey(store, k, s);
    store.Close();
}

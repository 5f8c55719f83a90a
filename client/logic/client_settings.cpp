#include "client_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "shared/profile_store.h"
#include "shared/program_location.h"
#include "shared/text_codec.h"

namespace {

constexpr const char* kConnect = "Connect";
constexpr const char* kPlace = "Place";
constexpr const char* kWindowState = "WindowState";
constexpr const char* kOption = "Option";
// What "Number" reads as when the key is not there at all.
constexpr int kNumberAbsent = std::numeric_limits<int>::min();

std::string PlaceKey(int index) { return "Place[" + std::to_string(index) + "]"; }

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

ClientSettings::ClientSettings() : exitPlace(DefaultExitPlace()), places(DefaultPlaces()) {}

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

std::string DefaultExitPlace() { return "\x8b\x41\x91\xee"; }  // 帰宅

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
    s.optionBits = static_cast<std::uint32_t>(store.GetInt(kConnect, "OptionBit1", 0));
    OpenStore(store, paths, s.optionBits);

    s.myName = store.GetString(kConnect, "MyName", defaultName.c_str());
    s.port = store.GetInt(kConnect, "Port", 1024);
    s.serverAddress = store.GetString(kConnect, "IPAddress", "0.0.0.0");
    s.connectOnStart = store.GetInt(kConnect, "ConnectOnStart", 0);
    s.exitStyle = store.GetInt(kConnect, "ExitStyle", 0);
    s.exitPlace = store.GetString(kConnect, "ExitPlace", DefaultExitPlace().c_str());
    s.refreshCycle = store.GetInt(kConnect, "RefreshCycle", 10);
    s.currentPath = store.GetString(kConnect, "CurrentPath", "");

    // Empty entries are skipped so that the list closes up. Only an absent
    // "Number" means a first start: a list the user emptied is saved as 0
    // and must not come back as the default places.
    const int number = store.GetInt(kPlace, "Number", kNumberAbsent);
    s.places.clear();
    if (number == kNumberAbsent) {
        s.places = DefaultPlaces();
    } else {
        for (int i = 0; i < number; ++i) {
            std::string place = store.GetString(kPlace, PlaceKey(i), "");
            if (!place.empty()) s.places.push_back(std::move(place));
        }
    }
    s.tempPlace = store.GetString(kPlace, "TempPlace", "");
    s.combiPlace = store.GetString(kPlace, "CombiPlace", "");
    s.combiSeparator = store.GetString(kPlace, "CombiSeparator", ",");

    s.left = store.GetInt(kWindowState, "Left", 0);
    s.top = store.GetInt(kWindowState, "Top", 0);
    s.showCmd = store.GetInt(kWindowState, "ShowCmd", 5);
    s.listRect.left = store.GetInt(kWindowState, "ListLeft", 0);
    s.listRect.top = store.GetInt(kWindowState, "ListTop", 0);
    s.listRect.right = s.listRect.left + store.GetInt(kWindowState, "ListWidth", 0);
    s.listRect.bottom = s.listRect.top + store.GetInt(kWindowState, "ListHeigth", 0);
    s.headerWidth1 = store.GetInt(kWindowState, "HeaderWidth1", -1);
    s.headerWidth2 = store.GetInt(kWindowState, "HeaderWidth2", -1);
    s.treeWidth = store.GetInt(kWindowState, "TreeWidth", 0);
    s.dwData1 = store.GetInt(kWindowState, "DWDATA1", 0);

    s.viewFlags = store.GetInt(kOption, "dwOption1", 0);
    store.Close();
}

void SaveSettings(const ClientSettings& s, const ClientStorePaths& paths) {
    CProfileStore store;
    store.Open(RegistryRoot::CurrentUser, paths.keyPath.c_str(), nullptr);
    store.WriteInt(kConnect, "OptionBit1", static_cast<int>(s.optionBits));
    OpenStore(store, paths, s.optionBits);

    store.WriteString(kConnect, "MyName", s.myName);
    store.WriteInt(kConnect, "Port", s.port);
    store.WriteString(kConnect, "IPAddress", s.serverAddress);
    store.WriteInt(kConnect, "ConnectOnStart", s.connectOnStart);
    store.WriteInt(kConnect, "ExitStyle", s.exitStyle);
    store.WriteString(kConnect, "ExitPlace", s.exitPlace);
    store.WriteInt(kConnect, "RefreshCycle", s.refreshCycle);
    store.WriteString(kConnect, "CurrentPath", s.currentPath);

    const int count = static_cast<int>(s.places.size());
    store.WriteInt(kPlace, "Number", count);
    for (int i = 0; i < count; ++i) store.WriteString(kPlace, PlaceKey(i), s.places[i]);
    store.WriteString(kPlace, "TempPlace", s.tempPlace);
    store.WriteString(kPlace, "CombiPlace", s.combiPlace);
    store.WriteString(kPlace, "CombiSeparator", s.combiSeparator);

    store.WriteInt(kWindowState, "Left", s.left);
    store.WriteInt(kWindowState, "Top", s.top);
    store.WriteInt(kWindowState, "ShowCmd", s.showCmd);
    store.WriteInt(kWindowState, "ListTop", s.listRect.top);
    store.WriteInt(kWindowState, "ListLeft", s.listRect.left);
    store.WriteInt(kWindowState, "ListHeigth", s.listRect.bottom - s.listRect.top);
    store.WriteInt(kWindowState, "ListWidth", s.listRect.right - s.listRect.left);
    store.WriteInt(kWindowState, "HeaderWidth1", s.headerWidth1);
    store.WriteInt(kWindowState, "HeaderWidth2", s.headerWidth2);
    store.WriteInt(kWindowState, "TreeWidth", s.treeWidth);
    store.WriteInt(kWindowState, "DWDATA1", (s.dwData1 & 1) ? 1 : 0);

    store.WriteInt(kOption, "dwOption1", s.viewFlags);
    store.Close();
}

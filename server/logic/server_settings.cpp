/*
 * Loads and saves the server's settings through one profile store, using a table of section, key
 * and defaults indexed by KeyId. Each load or save opens the per-user store first and handles
 * OptionBit1 there. Then, if bit 0 of that value is set, it closes the store and reopens it on the
 * ini file, so every later key goes to whichever store that bit chose. The window position is
 * stored as left, top, width and height, while the in-memory rectangle holds right and bottom.
 * Connection limits are only read, and the web settings go through their own reader and writer on
 * the same open store.
 */
#include "server_settings.h"

#include "profile_store.h"
#include "program_location.h"
#include "server_core.h"

namespace {

// Indexes into kServerSettingKeys, so its order must match the table row for row.
// K_OPTION_BITS_REGISTRY and K_OPTION_BITS name rows with the same section and key: one is used
// before the store switch, the other after it.
enum KeyId {
    K_OPTION_BITS_REGISTRY,
    K_PORT,
    K_CONNECT_ON_START,
    K_SAVE_PERSONS,
    K_CURRENT_PATH,
    K_TITLE,
    K_ROOT_NAME,
    K_OPTION_BITS,
    K_LEFT,
    K_TOP,
    K_WIDTH,
    K_HEIGHT,
    K_SHOW_CMD,
    K_TREE_WIDTH,
    K_VIEW_FLAGS,
};

const SettingKey& Key(KeyId id) { return kServerSettingKeys[id]; }

// A missing key gives the row's intDefault; for example, an absent Port gives 1024.
int ReadInt(CProfileStore& store, KeyId id) {
    return store.GetInt(Key(id).section, Key(id).key, Key(id).intDefault);
}

// Used only with the three rows that carry a stringDefault; integer rows hold null there.
std::string ReadString(CProfileStore& store, KeyId id) {
    return store.GetString(Key(id).section, Key(id).key, Key(id).stringDefault);
}

void WriteInt(CProfileStore& store, KeyId id, int value) {
    store.WriteInt(Key(id).section, Key(id).key, value);
}

void WriteString(CProfileStore& store, KeyId id, const std::string& value) {
    store.WriteString(Key(id).section, Key(id).key, value);
}

// Opens the per-user store; the caller reads or writes OptionBit1 there and
// then calls SwitchToIni.
void OpenUserStore(CProfileStore& store, const ServerStorePaths& paths) {
    store.Open(RegistryRoot::CurrentUser, paths.keyPath.c_str(), nullptr);
}

void SwitchToIni(CProfileStore& store, int optionBits, const std::string& iniPath) {
    // Only bit 0 counts: OptionBit1 = 3 switches to the ini file, 2 does not. Without the switch,
    // the per-user store stays open and every later key is read or written there.
    if ((static_cast<std::uint32_t>(optionBits) & OPTION_USE_INI) == 0) return;
    store.Close();
    store.Open(RegistryRoot::None, nullptr, iniPath.c_str());
}

void ReadConnectionLimits(CProfileStore& store, ConnectionLimits& limits) {
    const auto read = [&](const char* key, int fallback) {
        const int value = store.GetInt("Limits", key, fallback);
        // Zero, negative or absent values fall back; for example, MaxConnections = 0 gives
        // kDefaultMaxConnections.
        return value >= 1 ? value : fallback;
    };
    limits.total = read("MaxConnections", kDefaultMaxConnections);
    limits.perAddress = read("MaxConnectionsPerAddress", kDefaultMaxConnectionsPerAddress);
    constexpr std::size_t kMiB = 1024 * 1024;
    const int defaultMiB = static_cast<int>(kDefaultConnectionMemory / kMiB);
    // Stored in whole MiB, so ConnectionMemoryMB = 16 gives 16 × 1048576 = 16777216 bytes. The
    // default is first converted to MiB by integer division, which rounds down any part below 1
    // MiB.
    limits.memoryBytes = static_cast<std::size_t>(read("ConnectionMemoryMB", defaultMiB)) * kMiB;
}

}  // namespace

// Loading order; the save order differs only in TreeWidth before ShowCmd.
const SettingKey kServerSettingKeys[15] = {
    {"Connect", "OptionBit1", 0, nullptr},
    {"Connect", "Port", 1024, nullptr},
    {"Connect", "ConnectOnStart", 0, nullptr},
    {"Connect", "SavePersons", 1, nullptr},
    {"Connect", "CurrentPath", 0, ""},
    {"Connect", "Title", 0, ""},
    {"Connect", "RootName", 0, kDefaultRootName},
    {"Connect", "OptionBit1", 0, nullptr},
    {"WindowState", "Left", 0, nullptr},
    {"WindowState", "Top", 0, nullptr},
    {"WindowState", "Width", 0, nullptr},
    {"WindowState", "Height", 0, nullptr},
    {"WindowState", "ShowCmd", 5, nullptr},
    {"WindowState", "TreeWidth", 0, nullptr},
    {"Option", "dwOption1", 0, nullptr},
};

ServerSettings::ServerSettings() : rootName(kDefaultRootName) {}

std::string ServerIniPath(const std::string& programDirectory) {
    return FileInDirectory(programDirectory, "DODarova.ini");
}

ServerStorePaths ServerStorePathsFor(const std::string& programPath,
                                     const std::string& programDirectory) {
    // Takes the key name from the file name: "/opt/app/server.bin" gives "server". A leading dot
    // is not treated as an extension, so ".hidden" stays whole, and an empty result falls back to
    // kServerAppName.
    std::string name = programPath;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    if (name.empty()) name = kServerAppName;
    return {SettingsKeyPath(name), ServerIniPath(programDirectory)};
}

void LoadSettings(ServerSettings& s, const std::string& programDirectory) {
    // The empty program path makes the key name fall back to kServerAppName.
    LoadSettings(s, ServerStorePathsFor("", programDirectory));
}

bool SaveSettings(const ServerSettings& s, const std::string& programDirectory) {
    return SaveSettings(s, ServerStorePathsFor("", programDirectory));
}

void LoadSettings(ServerSettings& s, const ServerStorePaths& paths) {
    CProfileStore store;
    OpenUserStore(store, paths);
    s.optionBits = ReadInt(store, K_OPTION_BITS_REGISTRY);
    // Must come right after OptionBit1 is read, because that value chooses the store for every key
    // below.
    SwitchToIni(store, s.optionBits, paths.iniPath);

    s.port = ReadInt(store, K_PORT);
    s.connectOnStart = ReadInt(store, K_CONNECT_ON_START);
    s.savePersons = ReadInt(store, K_SAVE_PERSONS);
    s.currentPath = ReadString(store, K_CURRENT_PATH);
    s.title = ReadString(store, K_TITLE);
    s.rootName = ReadString(store, K_ROOT_NAME);
    // In ini mode this replaces the per-user value with the file's copy; otherwise it reads the
    // same per-user key a second time.
    s.optionBits = ReadInt(store, K_OPTION_BITS);
    s.windowRect.left = ReadInt(store, K_LEFT);
    s.windowRect.top = ReadInt(store, K_TOP);
    // Width and height are added back: Left 100 and Width 640 give right 740.
    s.windowRect.right = s.windowRect.left + ReadInt(store, K_WIDTH);
    s.windowRect.bottom = s.windowRect.top + ReadInt(store, K_HEIGHT);
    s.showCmd = ReadInt(store, K_SHOW_CMD);
    s.treeWidth = ReadInt(store, K_TREE_WIDTH);
    s.viewFlags = static_cast<std::uint32_t>(ReadInt(store, K_VIEW_FLAGS));
    ReadWebSettings(store, s.web);
    ReadConnectionLimits(store, s.connectionLimits);
    store.Close();
}

bool SaveSettings(const ServerSettings& s, const ServerStorePaths& paths) {
    CProfileStore store;
    OpenUserStore(store, paths);
    // A failure here counts too (the store keeps it across the switch): this
    // OptionBit1 decides where the next start looks.
    WriteInt(store, K_OPTION_BITS_REGISTRY, s.optionBits);
    SwitchToIni(store, s.optionBits, paths.iniPath);

    WriteInt(store, K_PORT, s.port);
    WriteInt(store, K_CONNECT_ON_START, s.connectOnStart);
    WriteInt(store, K_SAVE_PERSONS, s.savePersons);
    WriteString(store, K_CURRENT_PATH, s.currentPath);
    WriteString(store, K_TITLE, s.title);
    WriteString(store, K_ROOT_NAME, s.rootName);
    WriteInt(store, K_OPTION_BITS, s.optionBits);
    WriteInt(store, K_LEFT, s.windowRect.left);
    WriteInt(store, K_TOP, s.windowRect.top);
    // The inverse of the load: right 740 and left 100 store Width 640.
    WriteInt(store, K_WIDTH, s.windowRect.right - s.windowRect.left);
    WriteInt(store, K_HEIGHT, s.windowRect.bottom - s.windowRect.top);
    WriteInt(store, K_TREE_WIDTH, s.treeWidth);
    WriteInt(store, K_SHOW_CMD, s.showCmd);
    WriteInt(store, K_VIEW_FLAGS, static_cast<int>(s.viewFlags));
    WriteWebSettings(store, s.web);
    // Failures in the web-setting writes count as well; connection limits are never written, so
    // they cannot fail here.
    const bool failed = store.WriteFailed();
    store.Close();
    return !failed;
}

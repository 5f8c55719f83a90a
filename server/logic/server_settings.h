// The server's settings: where they live and what they hold.
//
// They live in the per-user store (key path "Software\KAVREN Soft\DODarova")
// or, when bit 0 of OptionBit1 is set, in DODarova.ini beside the program.
// OptionBit1 itself is always read from and written to the per-user store
// first; in ini mode the file's own copy, read later, then wins.
#pragma once

#include <cstdint>
#include <string>

#include "http_settings.h"
#include "socket_layer.h"

inline constexpr const char* kServerAppName = "DODarova";
inline constexpr std::uint32_t OPTION_USE_INI = 0x1;

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;   // stored as a width
    int bottom = 0;  // stored as a height
};

struct ServerSettings {
    int optionBits = 0;           // "Connect"/"OptionBit1"
    int port = 1024;              // "Connect"/"Port"
    int connectOnStart = 0;       // "Connect"/"ConnectOnStart"
    int savePersons = 1;          // "Connect"/"SavePersons"
    std::string currentPath;      // "Connect"/"CurrentPath", Shift-JIS
    std::string title;            // "Connect"/"Title", Shift-JIS
    std::string rootName;         // "Connect"/"RootName", Shift-JIS; "組織全体" by default
    WindowRect windowRect;        // "WindowState"/"Left", "Top", "Width", "Height"
    int showCmd = 5;              // "WindowState"/"ShowCmd"
    int treeWidth = 0;            // "WindowState"/"TreeWidth"
    std::uint32_t viewFlags = 0;  // "Option"/"dwOption1"
    WebSettings web;              // "Connect"/"HttpPort", "HttpAddress", "AllowFrom"
    // "Limits"/"MaxConnections", "MaxConnectionsPerAddress", "ConnectionMemoryMB":
    // read when present (a value below 1 keeps the default), never written, so
    // a store without them stays as it was.
    ConnectionLimits connectionLimits;

    ServerSettings();
};

// Every key with its section and default, in the order the loader reads them.
struct SettingKey {
    const char* section;
    const char* key;
    int intDefault;
    const char* stringDefault;  // null for an integer key
};
extern const SettingKey kServerSettingKeys[15];

std::string ServerIniPath(const std::string& programDirectory);

// Where the settings live: the per-user key path follows the program file's
// name ("Software\KAVREN Soft\<name without extension>"), so a renamed copy
// keeps settings of its own; the ini file is DODarova.ini beside the program.
struct ServerStorePaths {
    std::string keyPath;
    std::string iniPath;
};
// An empty program path gives the key path of the name "DODarova".
ServerStorePaths ServerStorePathsFor(const std::string& programPath,
                                     const std::string& programDirectory);

// Reads every setting; missing ones take their defaults.
void LoadSettings(ServerSettings& settings, const ServerStorePaths& paths);
// Writes every setting; false when any write failed (nothing is shown here:
// the caller tells the operator).
bool SaveSettings(const ServerSettings& settings, const ServerStorePaths& paths);

// The same for the program named "DODarova" in `programDirectory`.
void LoadSettings(ServerSettings& settings, const std::string& programDirectory);
bool SaveSettings(const ServerSettings& settings, const std::string& programDirectory);

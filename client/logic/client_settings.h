// Every setting of the client, where it is stored and its default. Each key
// is listed once, with its section, default and place in the file, in the
// key table of client_settings.cpp; adding a setting is a field here and a
// line there.
//
// "OptionBit1" always lives in the per-user store; its bit 0 moves all other
// settings to "ZUVuviro.ini" beside the program. Strings are Shift-JIS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ClientRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct ClientSettings {
    // "Connect"
    std::uint32_t optionBits = 0;           // "OptionBit1"; bit 0: the ini file holds the rest
    std::string myName;                     // "MyName"
    int port = 1024;                        // "Port"
    std::string serverAddress = "0.0.0.0";  // "IPAddress"
    int connectOnStart = 0;                 // "ConnectOnStart"
    int exitStyle = 0;                      // "ExitStyle": 0 nothing, 1 leave, 2 report exitPlace
    std::string exitPlace;                  // "ExitPlace", default "帰宅"
    int refreshCycle = 10;                  // "RefreshCycle", minutes
    std::string currentPath;                // "CurrentPath"

    // "Place"
    std::vector<std::string> places;   // "Number" and Place[i]
    std::string tempPlace;             // "TempPlace"
    std::string combiPlace;            // "CombiPlace"
    std::string combiSeparator = ",";  // "CombiSeparator"

    // "WindowState"
    int left = 0;
    int top = 0;
    int showCmd = 5;
    ClientRect listRect;  // "ListLeft", "ListTop", "ListWidth", "ListHeigth"
    int headerWidth1 = -1;
    int headerWidth2 = -1;
    int treeWidth = 0;
    int dwData1 = 0;  // bit 0: the everyone window was open

    // "Option"
    int viewFlags = 0;  // "dwOption1"

    // "Presence": away on lock and idle
    int autoAway = 1;       // "AutoAway": 0 off
    std::string lockPlace;  // "LockPlace", default "離席"; empty: nothing on lock
    int idleMinutes = 0;    // "IdleMinutes": 0 off
    std::string idlePlace;  // "IdlePlace", default "離席"
    // A return time still to come: when (seconds since the epoch, 0 none),
    // the place text that carries it, and the item and temporary text to set
    // back then.
    std::int64_t returnAt = 0;              // "ReturnAt"
    std::string returnPlace;                // "ReturnPlace"
    int returnSelection = 0;                // "ReturnSelection"
    std::string returnTempPlace;            // "ReturnTempPlace"
    std::vector<std::string> watchedNames;  // "WatchNumber", "Watch[i]": told of their moves
    int trayResident = 0;                   // "TrayResident": the client lives in the tray

    ClientSettings();
};

// Where the settings live.
struct ClientStorePaths {
    std::string keyPath;  // "Software\KAVREN Soft\<program name>"
    std::string iniPath;  // <program directory>/ZUVuviro.ini
};

// Paths for a program file: the key from its file name without extension
// ("ZUVuviro" when it has none), the ini file beside it.
ClientStorePaths ClientStorePathsFor(const std::string& programPath,
                                     const std::string& programDirectory);

// The longest place text both stores give back whole: the ini file returns
// at most 254 bytes and the per-user store nothing at all from 256 on, so a
// longer place would vanish, or be cut, at the next start.
inline constexpr std::size_t kMaxStoredPlaceBytes = 254;

// The eight places a first start offers.
std::vector<std::string> DefaultPlaces();
// Shift-JIS "帰宅".
std::string DefaultExitPlace();
// Shift-JIS "離席".
std::string DefaultAwayPlace();

// The user's full name from the user database (first field of the GECOS
// entry), else the logon name, else empty; as Shift-JIS. A name Shift-JIS
// cannot carry is skipped like a missing one.
std::string DefaultUserName();

// Reads every setting; missing keys give their defaults. `defaultName` is
// the default of "MyName".
void LoadSettings(ClientSettings& settings, const ClientStorePaths& paths,
                  const std::string& defaultName);
void SaveSettings(const ClientSettings& settings, const ClientStorePaths& paths);

// The real server, headless, with its web board on a free port, and the
// board's test data: Japanese names in organisations and hostile texts.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "server_process.h"
#include "server_settings.h"
#include "temp_dir.h"

inline constexpr auto kStartTimeout = std::chrono::seconds(20);

// Names and places as UTF-8; the persons file holds them in Shift-JIS.
struct BoardPerson {
    const char* name;
    const char* place;
};
inline constexpr BoardPerson kBoardPeople[] = {
    {"営業部\\第一課\\山田太郎", "会議室Ａ"},
    {"営業部\\第二課\\鈴木一郎", "外出"},
    {"総務部\\佐藤花子", "在席"},
    {"<img src=x onerror=window.__pwned=1>", "<h1>大見出し</h1>"},
};

class WebBoardServerFixture {
public:
    // Writes PERSONS.INI and the settings (`allowFrom`, then the lines of
    // `moreSettings`), starts the program with --http-port 0 and reads both
    // ports from its log.
    bool Start(const std::string& allowFrom = "", const std::string& moreSettings = "");
    void Stop();
    // One REQ_SET_PLACE on the board's port from `from` (a loopback address).
    bool SetPlace(const std::string& nameUtf8, const std::string& placeUtf8);

    TempDir program;
    TempDir config;
    std::unique_ptr<ServerProcess> server;
    int boardPort = -1;
    int httpPort = -1;
};

// A connection to 127.0.0.1:port from the loopback address `from`, or -1.
int ConnectFrom(const std::string& from, int port);
// Sends `bytes` and reads until the peer closes (bounded); none on failure.
std::optional<std::string> ExchangeFrom(const std::string& from, int port,
                                        const std::string& bytes);

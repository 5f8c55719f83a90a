/*
 * Runs the real program as a child process over a temporary program folder and a temporary config
 * home, and gives it the board's people through a Shift-JIS PERSONS.INI plus saved settings. Start
 * then learns both ports: the board port from WaitForPort and the web port from a log line.
 * SetPlace, ConnectFrom and ExchangeFrom speak the board's binary protocol directly, a
 * little-endian length word followed by a block, and ConnectFrom binds a chosen loopback source
 * address so allow lists can be tested. Start must succeed before SetPlace, because it sets
 * boardPort.
 */
#include "web_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <thread>

#include "loopback_client.h"
#include "text_codec.h"
#include "web_board_host.h"

namespace {

// Lays out a 32-bit value as 4 little-endian bytes; for example 12 becomes 0C 00 00 00.
std::string Word(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// XDG_CONFIG_HOME is pointed at configHome only around SaveSettings and then restored, or unset if
// it was unset before, so the caller's environment is unchanged afterwards.
void SaveSettingsIn(const std::string& configHome, const ServerSettings& settings,
                    const std::string& programDirectory) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    SaveSettings(settings, programDirectory);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

bool WebBoardServerFixture::Start(const std::string& allowFrom, const std::string& moreSettings) {
    // Count is the number of entries in kBoardPeople, and each entry is written as an indexed
    // Name/Place pair converted lossily to Shift-JIS.
    std::string persons = "[Persons]\nCount=" + std::to_string(std::size(kBoardPeople)) + "\n";
    int i = 0;
    for (const BoardPerson& p : kBoardPeople) {
        persons += "Name[" + std::to_string(i) + "]=" + SjisFromUtf8Lossy(p.name) + "\n";
        persons += "Place[" + std::to_string(i) + "]=" + SjisFromUtf8Lossy(p.place) + "\n";
        ++i;
    }
    if (!WriteWholeFile(program.File("PERSONS.INI"), persons)) return false;
    ServerSettings settings;
    settings.web.allowFrom = allowFrom;
    SaveSettingsIn(config.Path(), settings, program.Path());
    // The extra lines are appended to the config file that SaveSettings just wrote; if that file
    // cannot be read or rewritten, Start fails.
    if (!moreSettings.empty()) {
        const std::string file = config.File("KAVREN Soft/DODarova.conf");
        const auto written = ReadWholeFile(file);
        if (!written || !WriteWholeFile(file, *written + "\n" + moreSettings)) return false;
    }

    server = std::make_unique<ServerProcess>();
    // Both ports are 0, so the program picks free ones, and both must then be discovered.
    if (!server->StartCopy(DODAROVA_PATH, program.Path(), config.Path(),
                           {"--headless", "--port", "0", "--http-port", "0"}))
        return false;
    const auto port = server->WaitForPort(kStartTimeout);
    if (!port) return false;
    boardPort = *port;
    std::smatch m;
    const std::string log = server->Output();
    // Built once: the listening-line prefix followed by the port digits, which the first capture
    // group holds.
    static const std::regex kWebLine(std::string(kWebListeningLinePrefix) + "([0-9]+)");
    if (!std::regex_search(log, m, kWebLine)) return false;
    httpPort = std::stoi(m[1]);
    return true;
}

void WebBoardServerFixture::Stop() {
    // Asks the program to end with SIGTERM and waits at most 20 s.
    if (server) server->Stop(SIGTERM, std::chrono::seconds(20));
}

bool WebBoardServerFixture::SetPlace(const std::string& nameUtf8, const std::string& placeUtf8) {
    // Two zero words, then the name and the place, each NUL-terminated in Shift-JIS. With a 3-byte
    // name and a 2-byte place the block is 8 + 4 + 3 = 15 bytes, sent as Word(15) followed by the
    // block, 19 bytes in all.
    const std::string block = Word(0) + Word(0) + SjisFromUtf8Lossy(nameUtf8) + '\0' +
                              SjisFromUtf8Lossy(placeUtf8) + '\0';
    const auto reply = Exchange(boardPort, Word(static_cast<std::uint32_t>(block.size())) + block);
    // Success only when the reply is exactly 12 bytes long.
    return reply && reply->size() == 12;
}

int ConnectFrom(const std::string& from, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    // 10 s send and receive timeouts keep every read and write bounded.
    timeval tv{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // If either the bind or the connect fails, the socket is closed and -1 returned.
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

std::optional<std::string> ExchangeFrom(const std::string& from, int port,
                                        const std::string& bytes) {
    const int s = ConnectFrom(from, port);
    if (s < 0) return std::nullopt;
    SendBytes(s, bytes);  // a refused peer may already be gone
    // Reads until the peer closes.
    auto reply = ReadToEnd(s);
    ::close(s);
    return reply;
}

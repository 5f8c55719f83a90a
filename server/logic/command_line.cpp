// Options of the server program.
#include <string_view>

#include "headless_server.h"

namespace {

// A decimal port 0-65535 (0: the kernel chooses), or none.
std::optional<int> ParsePort(std::string_view text) {
    // Capping the length at five digits keeps the sum from overflowing int: the largest value
    // reached is 99999. An empty text, a sign or a space is no port, but leading zeros are
    // accepted, so "00080" gives 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // "65536" passes the digit loop and is refused only here, while "0" stays valid and lets the
    // kernel choose.
    if (value > 65535) return std::nullopt;
    return value;
}

// Builds a result whose action is Error and carries the message the caller shows.
CommandLine Fail(std::string message) {
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = std::move(message);
    return result;
}

}  // namespace

// Reads argv from index 1 onward, so a repeated option keeps its last value. "--help" returns at
// once and ignores whatever follows it, but an earlier bad option has already failed. A port that
// is not given stays unset, so the caller can tell it apart from 0.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Both are declared inside the loop, so each pass parses only the value the current
        // argument brought.
        std::optional<std::string_view> portText;
        std::optional<std::string_view> httpPortText;
        if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (arg == "--headless") {
            result.headless = true;
        } else if (arg == "--port") {
            // The separate form takes the next argument whatever it is: "--port --headless" fails
            // as "not a port number: --headless".
            if (i + 1 >= argc) return Fail("--port needs a port number");
            portText = argv[++i];
        } else if (arg.substr(0, 7) == "--port=") {
            // "--port=" with nothing after it yields an empty text, which ParsePort refuses.
            portText = arg.substr(7);
        } else if (arg == "--http-port") {
            if (i + 1 >= argc) return Fail("--http-port needs a port number");
            httpPortText = argv[++i];
        } else if (arg.substr(0, 12) == "--http-port=") {
            httpPortText = arg.substr(12);
        } else {
            return Fail("unknown option: " + std::string(arg));
        }
        if (portText) {
            std::optional<int> port = ParsePort(*portText);
            if (!port) {
                return Fail("not a port number: " + std::string(*portText) +
                            " (use 1 to 65535, or 0 to let the system choose)");
            }
            result.options.port = port;
        }
        if (httpPortText) {
            std::optional<int> port = ParsePort(*httpPortText);
            if (!port) {
                return Fail("not a port number: " + std::string(*httpPortText) +
                            " (use 1 to 65535, or 0 to let the system choose)");
            }
            result.options.httpPort = port;
        }
    }
    return result;
}

// Lists the same options that ParseCommandLine accepts, so a new option needs an entry here too.
std::string UsageText() {
    return "Usage: DODarova [--headless] [--port N] [--http-port N]\n"
           "       DODarova --help\n"
           "\n"
           "The whereabouts board server. With a display it opens its window; with\n"
           "--headless, or when there is no display, it runs without any window:\n"
           "\n"
           "  - loads its settings and, when SavePersons is 1, PERSONS.INI from the\n"
           "    program's directory;\n"
           "  - starts listening at once on the configured port (Port, 1024 by\n"
           "    default), or on the port given with --port for this run only (it is\n"
           "    not saved); --port 0 lets the system choose a free port;\n"
           "  - writes each status text to standard error with a time stamp, and one\n"
           "    line \"listening on port N\" once it listens;\n"
           "  - on SIGINT or SIGTERM stops listening, saves PERSONS.INI (when\n"
           "    SavePersons is 1) and the settings, and exits with status 0.\n"
           "\n"
           "A port that cannot be listened on (for example one already in use) ends\n"
           "the program with a message and exit status 1. Wrong options: status 2.\n"
           "\n"
           "Options:\n"
           "  --headless   run without a window\n"
           "  --port N     listen on port N (1-65535; 0: any free port); headless only\n"
           "  --http-port N\n"
           "               serve the board to web browsers on port N for this run\n"
           "               (0: any free port); otherwise the HttpPort setting decides\n"
           "               (0, the default: no web board)\n"
           "  --help, -h   show this text\n";
}

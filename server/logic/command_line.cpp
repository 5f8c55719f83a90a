// Options of the server program.
#include <string_view>

#include "headless_server.h"

namespace {

// A decimal port 0-65535 (0: the kernel chooses), or none.
std::optional<int> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return std::nullopt;
    return value;
}

CommandLine Fail(std::string message) {
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = std::move(message);
    return result;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> portText;
        if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (arg == "--headless") {
            result.headless = true;
        } else if (arg == "--verbose") {
            result.options.verbose = true;
        } else if (arg == "--port") {
            if (i + 1 >= argc) return Fail("--port needs a port number");
            portText = argv[++i];
        } else if (arg.substr(0, 7) == "--port=") {
            portText = arg.substr(7);
        } else {
            return Fail("unknown option: " + std::string(arg));
        }
        if (portText) {
            std::optional<int> port = ParsePort(*portText);
            if (!port) {
                return Fail("--port " + std::string(*portText) +
                            ": not a port number (use 1 to 65535, or 0 to let the system choose)");
            }
            result.options.port = port;
        }
    }
    return result;
}

std::string UsageText() {
    return "Usage: DODarova [--headless] [--port N] [--verbose]\n"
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
           "  - writes status texts and errors to standard error with a time stamp,\n"
           "    and one line \"listening on port N\" once it listens (the lines of\n"
           "    every request only with --verbose);\n"
           "  - with SavePersons 1, writes each change to PERSONS.INI within about\n"
           "    a second, so that a crash loses at most the last second;\n"
           "  - on SIGINT, SIGTERM or SIGHUP stops listening, saves PERSONS.INI (when\n"
           "    SavePersons is 1) and the settings, and exits with status 0.\n"
           "\n"
           "A port that cannot be listened on (for example one already in use) ends\n"
           "the program with a message and exit status 1, as does a PERSONS.INI that\n"
           "cannot be written at the end. A Port setting outside 1 to 65535 and wrong\n"
           "options: status 2.\n"
           "\n"
           "Options:\n"
           "  --headless   run without a window\n"
           "  --port N     listen on port N (1-65535; 0: any free port); headless only\n"
           "  --verbose    also log every request's progress; headless only\n"
           "  --help, -h   show this text\n";
}

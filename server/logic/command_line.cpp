// Options of the server program.
#include <unistd.h>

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

// A relative folder is taken from the working directory once, at start.
std::string AbsoluteFolder(std::string_view dir) {
    if (dir.front() == '/') return std::string(dir);
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) return std::string(dir);
    return std::string(here) + "/" + std::string(dir);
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
        std::optional<std::string_view> httpPortText;
        if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (arg == "--headless") {
            result.headless = true;
        } else if (arg == "--listen") {
            result.listen = true;
        } else if (arg == "--data-dir" || arg.substr(0, 11) == "--data-dir=") {
            std::string_view dir = arg.size() > 10 ? arg.substr(11) : std::string_view();
            if (arg.size() == 10) {
                if (i + 1 >= argc) return Fail("--data-dir needs a folder");
                dir = argv[++i];
            }
            if (dir.empty()) return Fail("--data-dir needs a folder");
            result.options.programDirectory = AbsoluteFolder(dir);
        } else if (arg == "--verbose") {
            result.options.verbose = true;
        } else if (arg == "--port") {
            if (i + 1 >= argc) return Fail("--port needs a port number");
            portText = argv[++i];
        } else if (arg.substr(0, 7) == "--port=") {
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
                return Fail("--port " + std::string(*portText) +
                            ": not a port number (use 1 to 65535, or 0 to let the system choose)");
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

std::string UsageText() {
    return "Usage: DODarova [--headless] [--port N] [--http-port N] [--data-dir DIR]\n"
           "                [--listen] [--verbose]\n"
           "       DODarova --help\n"
           "\n"
           "The whereabouts board server. With a display it opens its window; with\n"
           "--headless, or when there is no display, it runs without any window:\n"
           "\n"
           "  - loads its settings and, when SavePersons is 1, PERSONS.INI from the\n"
           "    data folder (see below);\n"
           "  - starts listening at once on the configured port (Port, 1024 by\n"
           "    default), or on the port given with --port for this run only (it is\n"
           "    not saved); --port 0 lets the system choose a free port;\n"
           "  - writes status texts and errors to standard error with a time stamp\n"
           "    (without one when standard error is the journal), and one line\n"
           "    \"listening on port N\" once it listens (the lines of every request\n"
           "    only with --verbose);\n"
           "  - with SavePersons 1, writes each change to PERSONS.INI within about\n"
           "    a second, so that a crash loses at most the last second;\n"
           "  - on SIGINT, SIGTERM or SIGHUP stops listening, saves PERSONS.INI (when\n"
           "    SavePersons is 1) and the settings, and exits with status 0.\n"
           "\n"
           "The data folder holds PERSONS.INI, CLIPDATA.YKS, DODarova.ini, user.bmp\n"
           "and the level pictures: the folder given with --data-dir; else, for an\n"
           "installed copy, ${XDG_DATA_HOME:-$HOME/.local/share}/DODarova; else the\n"
           "program's own folder.\n"
           "\n"
           "A port that cannot be listened on (for example one already in use) ends\n"
           "the program with a message and exit status 1, as do a data folder that\n"
           "cannot be made and a PERSONS.INI that cannot be written at the end. A\n"
           "Port setting outside 1 to 65535 and wrong options: status 2.\n"
           "\n"
           "Options:\n"
           "  --headless      run without a window\n"
           "  --port N        listen on port N (1-65535; 0: any free port); headless only\n"
           "  --http-port N   serve the board to web browsers on port N for this run\n"
           "                  (0: any free port); otherwise the HttpPort setting decides\n"
           "                  (0, the default: no web board)\n"
           "  --data-dir DIR  keep every file the server reads or writes in DIR\n"
           "  --listen        the window listens at once, for this run only\n"
           "  --verbose       also log every request's progress; headless only\n"
           "  --help, -h      show this text\n";
}

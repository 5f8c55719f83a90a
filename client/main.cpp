// ZUVuviro: the whereabouts board's desktop client.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ZV_HAVE_GUI
#include "client_window_main.h"
#endif

namespace {

// True only when the variable exists and is not empty, so an exported but empty DISPLAY does not
// count.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

constexpr const char* kUsage =
    "Usage: ZUVuviro [--join]\n"
    "\n"
    "The whereabouts board's desktop client.\n"
    "  --join      join the server once the window is up, for this run only\n"
    "  --help, -h  show this text\n";

}  // namespace

int main(int argc, char** argv) {
    bool join = false;
    // Arguments are scanned in order. Help returns as soon as it is seen, unknown arguments are
    // ignored, and --join may appear anywhere.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--join") == 0) join = true;
    }
#ifdef ZV_HAVE_GUI
    // Qt would abort without a display; say plainly what is missing instead.
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) {
        return RunClientWindow(argc, argv, join);
    }
#else
    (void)join;
#endif
    // Reached when no display variable is set, and always in a build without the GUI.
    std::fputs("ZUVuviro needs a display: start it on a desktop.\n", stderr);
    return 1;
}

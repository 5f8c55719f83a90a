// ZUVuviro: the whereabouts board's desktop client.
#include <cstdio>
#include <cstdlib>

#ifdef ZV_HAVE_GUI
#include "client/ui/client_window_main.h"
#endif

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZV_HAVE_GUI
    // Qt would abort without a display; say plainly what is missing instead.
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) {
        return RunClientWindow(argc, argv);
    }
#else
    (void)argc;
    (void)argv;
#endif
    std::fputs("ZUVuviro needs a display: start it on a desktop.\n", stderr);
    return 1;
}

// ZUVuviro: the whereabouts board's desktop client.
#include <cstdio>

#ifdef ZV_HAVE_GUI
#include "client/ui/client_window_main.h"
#endif

int main(int argc, char** argv) {
#ifdef ZV_HAVE_GUI
    return RunClientWindow(argc, argv);
#else
    (void)argc;
    (void)argv;
    std::fputs("ZUVuviro needs a display: this build has no windows (Qt 6 was not found).\n",
               stderr);
    return 1;
#endif
}

// DODarova: the whereabouts board server. Without a display, or with
// --headless, it runs without any window.
#include <cstdio>
#include <cstdlib>

#include "headless_server.h"
#ifdef ZV_HAVE_GUI
#include "server_window_main.h"
#endif

namespace {

// An empty DISPLAY or WAYLAND_DISPLAY counts as unset.
bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (commandLine.action == CommandLine::Action::Help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (commandLine.action == CommandLine::Action::Error) {
        std::fprintf(stderr, "DODarova: %s\n\n%s", commandLine.error.c_str(), UsageText().c_str());
        // A bad command line exits with code 2 and prints the usage text after the message; help
        // exits with 0.
        return 2;
    }

    // Runs without a window when asked to or when no display is set; a build without the window
    // code always does.
    bool headless = commandLine.headless || !HasDisplay();
#ifndef ZV_HAVE_GUI
    headless = true;
#endif
    if (headless) return RunHeadless(commandLine.options);

#ifdef ZV_HAVE_GUI
    // A port given on the command line is refused in window mode with exit code 2, not silently
    // ignored.
    if (commandLine.options.port) {
        std::fputs(
            "DODarova: --port applies to --headless only; the window has its own port field\n",
            stderr);
        return 2;
    }
    return RunServerWindow(argc, argv, commandLine.options.programDirectory, commandLine.listen,
                           commandLine.options.httpPort);
#else
    return 0;
#endif
}

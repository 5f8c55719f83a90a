// The server with its main window: used by main() when there is a display.
#pragma once

#include <optional>

// `httpPort`: --http-port, which overrides the HttpPort setting for this run.
int RunServerWindow(int argc, char** argv, std::optional<int> httpPort = std::nullopt);

// The server with its main window: used by main() when there is a display.
#pragma once

#include <optional>
#include <string>

// `dataDirectory`: the --data-dir folder, or empty (program_location.h says
// which folder then). `listen`: start listening once the window is up, as if
// 接続 had been pressed, without changing any setting. `httpPort`:
// --http-port, which overrides the HttpPort setting for this run.
int RunServerWindow(int argc, char** argv, const std::string& dataDirectory, bool listen,
                    std::optional<int> httpPort = std::nullopt);

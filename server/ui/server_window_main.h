// The server with its main window: used by main() when there is a display.
#pragma once

int RunServerWindow(int argc, char** argv);

// The client program with its window: load the settings, run the main
// window until it closes, save the settings.
#pragma once

// `join`: join once the window is up (--join), this run only: no setting
// changes.
int RunClientWindow(int argc, char** argv, bool join = false);

// The client program with its window: load the settings, run the main
// window until it closes, save the settings.
#pragma once

int RunClientWindow(int argc, char** argv);

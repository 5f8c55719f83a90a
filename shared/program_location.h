// Where the program lives and which version it is. Every file the programs
// use lives beside the program file.
#pragma once

#include <cstdint>
#include <string>

// Folder part of a path, without its trailing separator. '/' always
// separates; '\' separates unless it is the trail byte of a double-byte
// character. A bare network root (\\server or \\server\share) is returned whole.
std::string FolderOfPath(const std::string& path);

// The file `name` in `directory` (a bare name when the directory is empty).
std::string FileInDirectory(const std::string& directory, const std::string& name);

// True for an absolute name of an existing file that is not a directory.
bool IsExistingFile(const std::string& name);

struct ProgramInfo {
    std::string path;           // full path of the running program file
    std::string directory;      // FolderOfPath(path)
    std::uint32_t version = 0;  // major * 100 + patch: 300 for 3.0.0

    static ProgramInfo Current();  // from /proc/self/exe and the build's version
};

// Installed or portable. A portable copy (the build tree, or any folder of
// its own) keeps its files beside the program file. An installed copy never
// writes into its installation folders: its files live in the user's data
// folder. What makes a copy installed is the marker file the install rules
// lay down in its prefix, <prefix>/share/<program name>/installed, beside
// <prefix>/bin; whether a folder happens to be writable decides nothing, so
// root running an installed program does not write into /usr/bin.
std::string InstalledMarkerPath(const std::string& programDirectory,
                                const std::string& programName);
bool IsInstalledCopy(const std::string& programDirectory, const std::string& programName);

// The folder of an installed program's own files:
// ${XDG_DATA_HOME:-$HOME/.local/share}/<program name>; empty when neither
// variable holds an absolute path.
std::string UserDataDirectory(const std::string& programName);

// Where a program keeps its files: `chosen` when not empty (a --data-dir),
// else the user's data folder for an installed copy, else the program's own
// directory.
std::string DataDirectoryFor(const ProgramInfo& program, const std::string& programName,
                             const std::string& chosen = {});

// Makes `directory` and its missing parents (new ones readable by the owner
// only). False with the reason in `error` when it cannot be made.
bool MakeDataDirectory(const std::string& directory, std::string& error);

// "%0.2lf" of version * 0.01: 300 -> "3.00".
std::string VersionDisplay(std::uint32_t version);

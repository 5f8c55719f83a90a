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

// "%0.2lf" of version * 0.01: 300 -> "3.00".
std::string VersionDisplay(std::uint32_t version);

/*
 * Finds the running program's file and folder, decides where its data files go, and makes that
 * folder. Path splitting walks bytes so that a backslash serving as the second byte of a
 * double-byte character is not taken for a separator. FolderOfPath builds on that walk, and
 * InstalledMarkerPath uses FolderOfPath to step from the program folder up to its prefix.
 * DataDirectoryFor chooses between a given folder, the user's data folder for an installed copy
 * and the program's own folder, and MakeDataDirectory then creates the result.
 */
#include "program_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "sjis.h"

#ifndef ZV_PROGRAM_VERSION
#error "ZV_PROGRAM_VERSION must come from the build"
#endif

namespace {

// Last separator of a path: '/' always, '\' unless it is the trail byte of a
// double-byte character. A lead byte never takes a following '/' (never a
// Shift-JIS trail byte), so a UTF-8 file name cannot hide a real separator.
std::size_t FindLastPathSeparator(std::string_view s) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\\' || b == '/') {
            last = i;
        } else if (IsLeadByte(b) && i + 1 < s.size() && s[i + 1] != '/') {
            ++i;
        }
    }
    return last;
}

// Uses the same byte walk as above, but returns the first separator instead of the last.
std::size_t FindFirstPathSeparator(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\\' || b == '/') return i;
        if (IsLeadByte(b) && i + 1 < s.size() && s[i + 1] != '/') ++i;
    }
    return std::string_view::npos;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    const std::string_view whole(path);
    if (whole.size() > 1 && whole[0] == '\\' && whole[1] == '\\') {
        // \\server and \\server\share have no folder above them.
        const std::string_view rest = whole.substr(2);
        const std::size_t last = FindLastPathSeparator(rest);
        // For \\server\share the only separator after the leading two is also the first one, so
        // the path is returned whole; \\server\share\dir\f gives \\server\share\dir.
        if (last == std::string_view::npos || last == FindFirstPathSeparator(rest)) return path;
    }
    const std::size_t last = FindLastPathSeparator(whole);
    // A name with no separator comes back unchanged, e.g. "zv", while "/usr/bin/zv" gives
    // "/usr/bin".
    if (last == std::string_view::npos) return path;
    // A program at the root of the file system lives in "/", not in "".
    if (last == 0 && whole[0] == '/') return "/";
    return path.substr(0, last);
}

bool IsExistingFile(const std::string& name) {
    // Only absolute names: a bare name would depend on the working directory.
    const bool absolute = (!name.empty() && name[0] == '/') ||
                          name.find(':') != std::string::npos ||
                          name.find("\\\\") != std::string::npos;
    if (!absolute) return false;
    struct stat info {};
    // A directory of that name does not count.
    return ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

ProgramInfo ProgramInfo::Current() {
    ProgramInfo info;
    std::vector<char> buffer(4096);
    while (true) {
        // readlink adds no NUL and fills the whole buffer when the target may be longer, so a full
        // buffer is retried at twice the size. On failure, path and directory stay empty.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) break;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            info.path.assign(buffer.data(), static_cast<std::size_t>(n));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    info.directory = FolderOfPath(info.path);
    info.version = ZV_PROGRAM_VERSION;
    return info;
}

std::string VersionDisplay(std::uint32_t version) {
    char text[32];
    // For example 305 gives "3.05".
    std::snprintf(text, sizeof text, "%0.2lf", version * 0.01);
    return text;
}

std::string FileInDirectory(const std::string& directory, const std::string& name) {
    // Adds a '/' only when the directory does not already end with one.
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string InstalledMarkerPath(const std::string& programDirectory,
                                const std::string& programName) {
    // For a program in /usr/bin the marker is /usr/share/<name>/installed, because FolderOfPath
    // steps from bin up to the prefix.
    return FileInDirectory(FolderOfPath(programDirectory), "share/" + programName + "/installed");
}

bool IsInstalledCopy(const std::string& programDirectory, const std::string& programName) {
    return IsExistingFile(InstalledMarkerPath(programDirectory, programName));
}

std::string UserDataDirectory(const std::string& programName) {
    // Only absolute values count, as the base directory rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return FileInDirectory(data, programName);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return FileInDirectory(home, ".local/share/" + programName);
    return {};
}

std::string DataDirectoryFor(const ProgramInfo& program, const std::string& programName,
                             const std::string& chosen) {
    if (!chosen.empty()) return chosen;
    // An installed copy never falls back to its own folder. When neither variable is usable the
    // result is empty, which MakeDataDirectory rejects with a message.
    if (IsInstalledCopy(program.directory, programName)) return UserDataDirectory(programName);
    return program.directory;
}

bool MakeDataDirectory(const std::string& directory, std::string& error) {
    if (directory.empty()) {
        error = "no folder for the data files (set HOME or XDG_DATA_HOME)";
        return false;
    }
    std::string partial;
    std::size_t start = 0;
    // Each prefix ending before a '/' is made in turn, then the whole path: "/a/b" tries "/a" and
    // then "/a/b". The empty prefix before a leading '/' is skipped.
    while (start <= directory.size()) {
        std::size_t slash = directory.find('/', start);
        if (slash == std::string::npos) slash = directory.size();
        partial = directory.substr(0, slash);
        start = slash + 1;
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = partial + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat info {};
    // mkdir reports EEXIST for a plain file too, so this last check confirms a directory.
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = directory + ": not a folder";
        return false;
    }
    return true;
}

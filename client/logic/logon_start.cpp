/*
 * Finds, reads, writes and removes the user's autostart desktop entry. UserLogonStartFile picks
 * the path and IsLogonStartOn looks for a Hidden key in the [Desktop Entry] group. SetLogonStart
 * either unlinks the file or writes the text from LogonStartEntry to a temporary file and renames
 * it into place.
 */
#include "logon_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "program_location.h"

namespace {

// Quoting of an Exec argument: inside double quotes, '"', '`', '$' and '\'
// take a backslash; '%' is doubled (a field code otherwise).
std::string QuotedExecArgument(const std::string& text) {
    // Example: /opt/a$b/50% becomes "/opt/a\$b/50%%".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string Trimmed(const std::string& text) {
    // Carriage returns count as blanks, so a file with CRLF line ends still matches; an all-blank
    // line gives empty.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string UserLogonStartFile() {
    std::string base;
    // Only an absolute XDG_CONFIG_HOME is used; a relative or empty one falls back to
    // HOME/.config.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = FileInDirectory(home, ".config");
    } else {
        return {};
    }
    return FileInDirectory(FileInDirectory(base, "autostart"), kLogonStartEntryName);
}

bool IsLogonStartOn(const std::string& file) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        // Any group header switches tracking on or off, so keys count only inside the [Desktop
        // Entry] group.
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
        } else if (inEntry && line.rfind("Hidden", 0) == 0) {
            const auto equals = line.find('=');
            // Only blanks may sit between "Hidden" and '=', so Hidden[ja]=true or HiddenX=true do
            // not switch the entry off. A missing file gives false, and any other file gives true.
            if (equals != std::string::npos && Trimmed(line.substr(6, equals - 6)).empty() &&
                Trimmed(line.substr(equals + 1)) == "true")
                return false;
        }
    }
    return true;
}

std::string LogonStartEntry(const std::string& programPath) {
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=ZUVuviro\n"
             "Name[ja]=ZUVuviro \xE5\x9C\xA8\xE5\xB8\xAD\xE3\x83\x9C\xE3\x83\xBC\xE3\x83\x89\n"
             "Exec="
          << QuotedExecArgument(programPath)
          << "\n"
             "Icon=jp.kavren.ZUVuviro\n"
             "Terminal=false\n";
    return entry.str();
}

bool SetLogonStart(const std::string& file, bool on, const std::string& programPath,
                   std::string& error) {
    if (file.empty()) {
        error = "no folder for the autostart entry (set HOME or XDG_CONFIG_HOME)";
        return false;
    }
    if (!on) {
        // An entry that is already missing counts as switched off.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            error = file + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    const std::string folder = FolderOfPath(file);
    if (!MakeDataDirectory(folder, error)) return false;
    // Written whole beside the entry, then renamed over it.
    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << LogonStartEntry(programPath);
        // The stream is flushed before the check, so a write error shows up here rather than at
        // close, where it would go unseen.
        out.flush();
        if (!out) {
            error = temporary + ": cannot be written";
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // The rename replaces any existing entry in one step, so a reader sees either the old text or
    // the new one, never a half-written file.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        error = file + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

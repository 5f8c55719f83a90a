// Starting the client at logon: the user's own autostart entry,
// ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/jp.kavren.ZUVuviro.desktop.
// The installed system entry of the same name is switched off (Hidden=true);
// the user's entry takes its place while it exists.
#pragma once

#include <string>

inline constexpr const char* kLogonStartEntryName = "jp.kavren.ZUVuviro.desktop";

// The user's entry, or empty when neither variable holds an absolute path.
std::string UserLogonStartFile();

// True when `file` exists and does not switch the entry off (Hidden=true).
bool IsLogonStartOn(const std::string& file);

// Writes the entry, which starts `programPath`, or removes it. True when the
// entry is as asked afterwards; the reason in `error` otherwise.
bool SetLogonStart(const std::string& file, bool on, const std::string& programPath,
                   std::string& error);

// The contents of the entry that starts `programPath`.
std::string LogonStartEntry(const std::string& programPath);

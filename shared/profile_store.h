// Settings store with two modes behind one interface.
//
// Registry mode: a per-user file per program that stands in for the
// registry key HKEY_CURRENT_USER\<key path>. For the key path
// "Software\KAVREN Soft\<app>" the file is
// ${XDG_CONFIG_HOME:-$HOME/.config}/KAVREN Soft/<app>.conf, one [section] per
// subkey, "name=value" lines. Strings keep every byte (no trimming); only
// '%', CR, LF and NUL (and in names '=', '[' and ']') are written as %XX.
// Integers are decimal text. A string of 256 bytes or more reads back as the
// default, as a 256-byte registry buffer would. Every write replaces the
// file atomically, so a crash never leaves half a file.
// Ini mode: the program's own ini file through the private-profile rules
// (values at most 254 bytes back).
#pragma once

#include <map>
#include <memory>
#include <string>

enum class RegistryRoot { None, CurrentUser };

class CProfileStore {
public:
    CProfileStore();  // defined where RegistryKey is complete
    ~CProfileStore();
    CProfileStore(const CProfileStore&) = delete;
    CProfileStore& operator=(const CProfileStore&) = delete;

    // iniPath non-null: ini mode, returns 1. Null: registry mode on keyPath.
    int Open(RegistryRoot root, const char* keyPath, const char* iniPath);
    void Close();
    void CloseSection();
    int OpenSection(const std::string& section);

    int GetInt(const std::string& section, const std::string& key, int defaultValue);
    std::string GetString(const std::string& section, const std::string& key,
                          const char* defaultValue);
    int WriteInt(const std::string& section, const std::string& key, int value);
    int WriteString(const std::string& section, const std::string& key, const std::string& value);

    bool IsIniMode() const { return !m_iniPath.empty(); }
    // True once any write of this store has failed, in either mode (the
    // writes' own results say nothing in ini mode), so that a caller can
    // tell of settings that were not kept.
    bool WriteFailed() const { return m_writeFailed; }
    const std::string& OpenSectionName() const { return m_sectionName; }
    // Path of the file that stands in for a registry key path.
    static std::string RegistryFilePath(const std::string& keyPath);

private:
    struct RegistryKey;  // the loaded per-user file
    std::string m_keyPath;
    std::string m_sectionName;
    std::string m_iniPath;
    std::unique_ptr<RegistryKey> m_appKey;
    bool m_sectionOpen = false;
    bool m_writeFailed = false;
};

// Key path of a program's settings: "Software\KAVREN Soft\<application name>".
std::string SettingsKeyPath(const std::string& applicationName);

/*
 * Keeps settings either in an ini file through the private-profile functions, or in a per-user
 * text file that plays the part of one registry key. Open picks the mode: a non-null ini path
 * selects ini mode; otherwise RegistryFilePath maps the key path to a .conf file, its folders are
 * made, its content is loaded into a RegistryKey, and the file is created empty when missing. In
 * registry mode each Get or Write first goes through OpenSection, which makes the subkey if
 * needed, and every change rewrites the whole file through Save. A failed write in either mode
 * sets m_writeFailed.
 */
#include "profile_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ini_file.h"
#include "sjis.h"

namespace {

constexpr std::size_t kIniStringBuffer = 255;       // at most 254 bytes come back
constexpr std::size_t kRegistryStringBuffer = 256;  // the terminating NUL counts

// The registry file keeps every byte of a value. Only what would break the
// line structure is written as %XX: '%' itself, CR, LF and NUL; in names
// also '=' (ends a key), '[' (starts a header) and ']' (ends one).
std::string Encode(std::string_view text, bool name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Names escape three more characters because Load splits a line at its first '=' and reads
        // a line starting with '[' as a header; for example the name "a=b" is written as "a%3Db",
        // and a LF in data as "%0A".
        const bool escape = b == '%' || b == '\r' || b == '\n' || b == '\0' ||
                            (name && (b == '=' || b == '[' || b == ']'));
        if (escape) {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Returns the value of one hex digit, or -1 so that Decode can leave a malformed escape as plain
// text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs a '%' followed by two hex digits. Anything else, such as "%G1" or a '%'
        // in the last two bytes, is copied unchanged, so a hand-edited file still loads.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            // Together with the loop's own increment, this moves past all three bytes of the
            // escape.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A whole decimal 32-bit number, as a stored integer must be.
bool ParseStoredInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    // errno is cleared first because strtoll sets it only on overflow, and a stale value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // Rejects overflow, trailing text such as "12abc", and input with no digits.
    if (errno != 0 || *end != '\0' || end == text.c_str()) return false;
    // Accepts -2147483648 through 4294967295, which covers both the int and the DWORD range.
    if (parsed < INT_MIN || parsed > static_cast<long long>(UINT_MAX)) return false;
    // A DWORD above INT_MAX reads back as the negative int of the same bits.
    value = static_cast<int>(static_cast<unsigned int>(parsed & 0xFFFFFFFF));
    return true;
}

bool MakeDirectories(const std::string& folder) {
    // The search starts at 1 so that the leading '/' of an absolute path gives no empty first
    // part. Each prefix is made in turn: "/home/u/.config/App" tries "/home", "/home/u",
    // "/home/u/.config" and then the whole path.
    std::size_t at = 1;
    while (true) {
        at = folder.find('/', at);
        const std::string part = folder.substr(0, at);
        // An existing folder (EEXIST) is accepted; new ones are made owner-only (0700).
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
        ++at;
    }
    struct stat info {};
    // EEXIST is also reported for a plain file of that name, so the final stat confirms that the
    // whole path is a directory.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Empty parts are dropped, so a doubled or trailing backslash adds no part.
std::vector<std::string> SplitKeyPath(const std::string& keyPath) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : keyPath) {
        if (c == '\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// A key path part as one file-name component.
std::string FileNamePart(std::string part) {
    // A '/' would open a subfolder and "." or ".." would name an existing folder, so both are
    // replaced to keep the part one plain file-name component.
    for (char& c : part) {
        if (c == '/') c = '_';
    }
    if (part == "." || part == "..") part = "_";
    return part;
}

}  // namespace

// The per-user file that stands in for one application key: its sections
// are the subkeys, in file order, each with its values in file order.
struct CProfileStore::RegistryKey {
    struct Value {
        std::string name;
        std::string data;
    };
    struct Subkey {
        std::string name;
        std::vector<Value> values;
    };
    std::string path;
    // Pointers from Find and FindValue point into these vectors, so they stay valid only until the
    // next push_back or pop_back on the same vector.
    std::vector<Subkey> subkeys;

    // A linear search using EqualNoCase, which is also how Load merges repeated headers into the
    // first one.
    Subkey* Find(const std::string& name) {
        for (Subkey& subkey : subkeys) {
            if (EqualNoCase(subkey.name, name)) return &subkey;
        }
        return nullptr;
    }

    static Value* FindValue(Subkey& subkey, const std::string& name) {
        for (Value& value : subkey.values) {
            if (EqualNoCase(value.name, name)) return &value;
        }
        return nullptr;
    }

    // Replaces the in-memory content with the file's. A missing file (ENOENT) loads as an empty
    // key and returns true; any other read failure returns false.
    bool Load() {
        subkeys.clear();
        std::string text;
        int openError = 0;
        if (!ReadWholeFile(path, text, openError)) return openError == ENOENT;
        std::string_view rest(text);
        Subkey* current = nullptr;
        while (!rest.empty()) {
            const std::size_t newline = rest.find('\n');
            std::string_view line = rest.substr(0, newline);
            // A CR of the data is always written as %0D, so a raw one is a
            // line end from an editor.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Consumes the line together with its LF; the last line may lack one.
            rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
            // A header without ']' takes the rest of the line as its name.
            if (!line.empty() && line.front() == '[') {
                const std::size_t close = line.find(']');
                const std::string name = Decode(line.substr(
                    1, close == std::string_view::npos ? std::string_view::npos : close - 1));
                // A repeated header reopens the earlier subkey instead of adding a second one.
                current = Find(name);
                if (!current) {
                    subkeys.push_back({name, {}});
                    current = &subkeys.back();
                }
                continue;
            }
            const std::size_t equals = line.find('=');
            // Lines before the first header and lines without '=' are ignored. The name ends at
            // the first '=', so an '=' in the data needs no escape.
            if (!current || equals == std::string_view::npos) continue;
            const std::string name = Decode(line.substr(0, equals));
            const std::string data = Decode(line.substr(equals + 1));
            // When a value name repeats within a section, the last line wins and keeps the first
            // line's position.
            if (Value* value = FindValue(*current, name)) {
                value->data = data;
            } else {
                current->values.push_back({name, data});
            }
        }
        return true;
    }

    // Rebuilds the whole text from memory, so subkeys and values keep the order in which Load or
    // later writes placed them.
    bool Save() const {
        std::string text;
        for (const Subkey& subkey : subkeys) {
            text += '[';
            text += Encode(subkey.name, true);
            text += "]\n";
            for (const Value& value : subkey.values) {
                text += Encode(value.name, true);
                text += '=';
                text += Encode(value.data, false);
                text += '\n';
            }
        }
        return ReplaceFileAtomically(path, text);
    }

    // Sets a value and writes the file; on failure nothing changes.
    bool Write(const std::string& section, const std::string& name, const std::string& data) {
        // The section must already exist; callers make it through OpenSection first.
        Subkey* subkey = Find(section);
        if (!subkey) return false;
        Value* value = FindValue(*subkey, name);
        // The old data is kept so that a failed Save can undo the change and memory keeps matching
        // the file.
        const std::string old = value ? value->data : std::string();
        if (value) {
            value->data = data;
        } else {
            subkey->values.push_back({name, data});
        }
        if (Save()) return true;
        if (value) {
            value->data = old;
        } else {
            subkey->values.pop_back();
        }
        return false;
    }

    bool CreateSubkey(const std::string& name) {
        // An existing subkey needs no write.
        if (Find(name)) return true;
        subkeys.push_back({name, {}});
        if (Save()) return true;
        subkeys.pop_back();
        return false;
    }

    const std::string* Read(const std::string& section, const std::string& name) {
        Subkey* subkey = Find(section);
        if (!subkey) return nullptr;
        const Value* value = FindValue(*subkey, name);
        return value ? &value->data : nullptr;
    }
};

// Builds a backslash-separated key path under a fixed vendor part; RegistryFilePath later uses
// only its last two parts.
std::string SettingsKeyPath(const std::string& applicationName) {
    return "Software\\KAVREN Soft\\" + applicationName;
}

std::string CProfileStore::RegistryFilePath(const std::string& keyPath) {
    // Only the last two parts are used, as folder and file name. For example "Software\Vendor\App"
    // with HOME=/home/u and no XDG_CONFIG_HOME gives /home/u/.config/Vendor/App.conf. A single
    // part gives <base>/App.conf, and an empty result means there is no usable base.
    const std::vector<std::string> parts = SplitKeyPath(keyPath);
    if (parts.empty()) return {};
    std::string base;
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    std::string path = base;
    if (parts.size() >= 2) {
        path += '/';
        path += FileNamePart(parts[parts.size() - 2]);
    }
    path += '/';
    path += FileNamePart(parts.back());
    path += ".conf";
    return path;
}

CProfileStore::CProfileStore() = default;
CProfileStore::~CProfileStore() { Close(); }

// An ini path takes precedence and leaves any open registry key as it is.
int CProfileStore::Open(RegistryRoot root, const char* keyPath, const char* iniPath) {
    if (iniPath) {
        m_iniPath = iniPath;
        return 1;
    }
    m_iniPath.clear();
    // A second registry Open while a key is already open returns 0 instead of replacing that key.
    if (m_appKey) return 0;
    if (root == RegistryRoot::None || !keyPath) return 0;
    auto key = std::make_unique<RegistryKey>();
    key->path = RegistryFilePath(keyPath);
    if (key->path.empty()) return 0;
    // RegistryFilePath always returns a path starting with '/', so a slash is found and the prefix
    // before it is the folder to make.
    const std::size_t slash = key->path.rfind('/');
    if (!MakeDirectories(key->path.substr(0, slash))) return 0;
    if (!key->Load()) return 0;
    // Creating the key creates its file, as the registry would the key.
    struct stat info {};
    // Save writes an empty file here, since Load left no subkeys.
    if (::stat(key->path.c_str(), &info) != 0 && !key->Save()) return 0;
    m_appKey = std::move(key);
    m_keyPath = keyPath;
    return 1;
}

void CProfileStore::Close() {
    if (IsIniMode()) return;
    CloseSection();
    m_appKey.reset();
}

void CProfileStore::CloseSection() {
    if (IsIniMode() || !m_sectionOpen) return;
    m_sectionOpen = false;
    m_sectionName.clear();
}

int CProfileStore::OpenSection(const std::string& section) {
    if (IsIniMode()) return 1;
    if (!m_appKey) return 0;
    // The name is compared exactly here, while the subkey lookup uses EqualNoCase. A name that
    // differs only in case therefore goes through CreateSubkey, which finds the existing subkey.
    if (m_sectionOpen && section == m_sectionName) return 1;
    CloseSection();
    // Reads open the section this way too, so reading from an absent section adds an empty header
    // to the file.
    if (!m_appKey->CreateSubkey(section)) return 0;
    m_sectionName = section;
    m_sectionOpen = true;
    return 1;
}

int CProfileStore::GetInt(const std::string& section, const std::string& key, int defaultValue) {
    if (IsIniMode()) return GetPrivateProfileInt(section, key, defaultValue, m_iniPath);
    if (!OpenSection(section)) return defaultValue;
    const std::string* data = m_appKey->Read(section, key);
    int value = 0;
    // Missing or non-numeric data yields the default.
    return data && ParseStoredInt(*data, value) ? value : defaultValue;
}

std::string CProfileStore::GetString(const std::string& section, const std::string& key,
                                     const char* defaultValue) {
    std::string fallback = defaultValue ? defaultValue : "";
    if (IsIniMode()) {
        return GetPrivateProfileString(section, key, fallback, kIniStringBuffer, m_iniPath);
    }
    if (!OpenSection(section)) return fallback;
    const std::string* data = m_appKey->Read(section, key);
    // The registry buffer holds 256 bytes including the NUL, so data of 255 bytes is returned and
    // data of 256 bytes or more falls back to the default.
    if (!data || data->size() + 1 > kRegistryStringBuffer) return fallback;
    return *data;
}

int CProfileStore::WriteInt(const std::string& section, const std::string& key, int value) {
    if (IsIniMode()) {
        // In ini mode a failure is recorded only in m_writeFailed, and the call still returns 1.
        if (!WritePrivateProfileString(section, key, std::to_string(value), m_iniPath))
            m_writeFailed = true;
        return 1;
    }
    if (!OpenSection(section) || !m_appKey->Write(section, key, std::to_string(value))) {
        m_writeFailed = true;
        return 0;
    }
    return 1;
}

int CProfileStore::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
    if (IsIniMode()) {
        if (!WritePrivateProfileString(section, key, value, m_iniPath)) m_writeFailed = true;
        return 0;
    }
    // Either a failed section open or a failed Save marks the store, which WriteFailed then
    // reports.
    if (!OpenSection(section) || !m_appKey->Write(section, key, value)) {
        m_writeFailed = true;
        return 0;
    }
    return 1;
}

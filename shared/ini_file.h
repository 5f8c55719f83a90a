// Reader and writer of ini files with the behaviour of the classic private
// profile functions: sections and keys match without regard to ASCII case,
// values lose surrounding blanks and one pair of surrounding double quotes
// on reading and are cut to the caller's buffer, other lines of the file are
// kept, new keys go to the end of their section and new sections to the end
// of the file. Saving replaces the file atomically (temporary file + rename).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // Reads the file; a missing file is an empty document. False on a read error.
    bool Load();
    // Writes the whole document; false (and the old file untouched) on failure.
    bool Save() const;

    const std::string& Path() const { return path_; }

    // Value of the key cut to bufferSize - 1 bytes, or the default (also cut).
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t bufferSize) const;
    // Leading decimal integer of the value (optional sign), the default when
    // the key is missing, 0 when the value has no digits.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    bool HasKey(std::string_view section, std::string_view key) const;

    // Sets or adds key=value. Values are written as given; CR and LF cannot
    // live in a line, so callers decide what to do with them first.
    void SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int value);
    void Clear();  // the empty document

    std::string ToText() const;
    void FromText(std::string_view text);

private:
    struct Line;
    std::string path_;
    std::vector<std::string> lines_;
    // An index from folded section and key names to lines keeps lookups and
    // updates constant-time for files of many thousands of keys.
    struct Index;
    std::shared_ptr<Index> index_;
    void Reindex();
};

// One call = one read or one update of the file, like the private-profile
// functions. Convenient for settings; use IniFile directly for bulk work.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    const std::string& path);
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path);
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path);

// Writes `data` to a temporary file beside `path`, flushes it and renames it
// over `path`. On any failure the old file stays and false is returned.
bool ReplaceFileAtomically(const std::string& path, std::string_view data);

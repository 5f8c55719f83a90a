// Reader and writer of ini files with the behaviour of the classic private
// profile functions: sections and keys match without regard to ASCII case,
// values lose surrounding blanks and one pair of surrounding double quotes
// on reading and are cut to the caller's buffer, other lines of the file are
// kept, new keys go to the end of their section and new sections to the end
// of the file. Saving replaces the file atomically (temporary file + rename).
// Lines end as they did in the file read (CRLF or LF); a new file gets LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string path) : m_path(std::move(path)) {}

    // Reads the file; a missing file is an empty document. False on a read error.
    bool Load();
    // Writes the whole document; false (and the old file untouched) on failure.
    bool Save() const;

    const std::string& Path() const { return m_path; }

    // Value of the key cut to bufferSize - 1 bytes, or the default without
    // its trailing blanks (also cut). A cut never keeps half of a double-byte
    // character, so it may give one byte less.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t bufferSize) const;
    // Leading decimal integer of the value (optional sign), the default when
    // the key is missing, 0 when the value has no digits.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    bool HasKey(std::string_view section, std::string_view key) const;

    // Sets or adds key=value. Values are written as given up to a NUL byte,
    // except that CR and LF, which would start a new line (and could forge
    // keys), become spaces.
    void SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int value);
    void Clear();  // the empty document

    std::string ToText() const;
    void FromText(std::string_view text);

private:
    // A section owns its lines (the header line first), so adding a key to
    // any section costs no shifting of the rest of the file. m_sections[0]
    // holds the lines before the first header and has no header.
    struct Section {
        std::string folded;  // folded name; empty for the leading part
        std::vector<std::string> lines;
        // Folded key -> its line, first occurrence only, as lookups find it.
        std::unordered_map<std::string, std::size_t> keys;
    };
    std::string m_path;
    std::vector<Section> m_sections;
    // Folded section name -> m_sections index (first occurrence).
    std::unordered_map<std::string, std::size_t> m_index;
    bool m_crlf = false;  // the line end the file already uses

    const std::string* FindLine(std::string_view section, std::string_view key) const;
    Section& SectionFor(std::string_view section);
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

// How a value is read back: its first bufferSize - 1 bytes, one byte less
// where that would keep a lead byte without its trail byte.
std::string CutToBuffer(std::string_view text, std::size_t bufferSize);
// Leading decimal integer (optional sign, saturating at the int range), 0
// when the text starts with no digits.
int ParseLeadingInt(std::string_view text);

// Writes `data` to a temporary file beside `path`, flushes it and renames it
// over `path`. On any failure the old file stays and false is returned.
bool ReplaceFileAtomically(const std::string& path, std::string_view data);

// Reads the whole file into `text`. False when it could not be opened
// (`openError` is the errno of the open, so that a caller can take a missing
// file as an empty one) or not read to its end (`openError` is 0).
bool ReadWholeFile(const std::string& path, std::string& text, int& openError);

// Removes temporary files that a save of `path` left behind when its process
// was killed mid-save (those of processes still running are kept).
void RemoveStaleTemporaries(const std::string& path);

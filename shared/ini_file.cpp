/*
 * Keeps an ini document as one list of lines per section and writes it back to disk through a
 * temporary file and a rename. Load reads the file with ReadWholeFile, and FromText splits it into
 * sections, indexing each folded section name and key to its first occurrence. Getters find a line
 * through FindLine and cut its value with CutToBuffer; setters find or add the section through
 * SectionFor, then rewrite or insert a single line. ToText joins every line with the line end the
 * file was read with, and Save passes that text to ReplaceFileAtomically. The private-profile
 * wrappers each do one load, one action and, for writing, one save.
 */
#include "ini_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sjis.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Name of a section header line, or false when the line is none.
bool ParseHeader(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    // A header with no closing bracket still counts, so "[ab" names "ab"; text after the bracket
    // is ignored, so "[a] x" names "a".
    const std::size_t close = line.find(']');
    name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

// Key and raw value of a key=value line, or false for any other line.
bool ParseKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(line.substr(0, equals));
    // The key is trimmed before this check, so " ;x=1" is still a comment and "[x]=1" is never
    // taken as a key.
    if (key.empty() || key.front() == ';' || key.front() == '[') return false;
    // The value stays raw so the line can be kept as written; ReadableValue trims it only when it
    // is read.
    value = line.substr(equals + 1);
    return true;
}

std::string_view ReadableValue(std::string_view raw) {
    raw = Trim(raw);
    // Quotes come off only as a pair: `"a"` gives a, `""` gives the empty string, and a lone `"`
    // is kept.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        raw.remove_prefix(1);
        raw.remove_suffix(1);
    }
    return raw;
}

}  // namespace

// The first bufferSize - 1 bytes, without a lead byte whose trail byte was
// cut off: a half character would corrupt the text that follows it.
std::string CutToBuffer(std::string_view text, std::size_t bufferSize) {
    // A buffer of size 0 has no room even for the terminator.
    if (bufferSize == 0) return {};
    const std::size_t limit = bufferSize - 1;
    if (text.size() <= limit) return std::string(text);
    std::size_t end = 0;
    // Walks character by character from the start, because whether a byte is a trail byte depends
    // on where its character began. With limit 3 and two double-byte characters, end goes 0 to 2,
    // then 2+2 > 3 stops it, so 2 bytes are kept.
    while (end < limit) {
        const std::size_t width = IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return std::string(text.substr(0, end));
}

namespace {

// What a line can hold: up to the first NUL, with CR and LF as spaces.
std::string LineSafe(std::string_view text) {
    // With no NUL, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

}  // namespace

int ParseLeadingInt(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    // No blanks are skipped here; callers pass text ReadableValue has already trimmed.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping the magnitude at INT_MAX+1 keeps long long from overflowing. "-99999999999" then
        // becomes INT_MIN exactly, and "99999999999" is clamped to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

namespace {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // A write may take fewer bytes than asked, so the rest is written again; EINTR retries
        // without consuming anything.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The counter keeps temporary names apart within one process, and the pid keeps them apart across
// processes.
std::atomic<unsigned> g_tempCounter{0};

#ifdef ZV_FAULT_POINTS
// ZV_HOLD_SAVE="<file name>:<step>" stops every replacement of that file at
// the step ("write": half the data written; "rename": written and flushed,
// not yet renamed; "renamed": renamed, folder not yet flushed) for good, after
// a line on standard error says so. Only a kill ends the process then.
void HoldIfAsked(const std::string& path, std::string_view step) {
    const char* asked = std::getenv("ZV_HOLD_SAVE");
    if (asked == nullptr) return;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (std::string_view(asked) != name + ":" + std::string(step)) return;
    const std::string line = "holding the save of " + name + " at " + std::string(step) + "\n";
    WriteAll(2, line);
    for (;;) ::pause();
}
#else
void HoldIfAsked(const std::string&, std::string_view) {}
#endif

// The folder that holds `path`, for the directory calls.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "x" gives ".", "/x" gives "/", and "a/b" gives "a".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view data) {
    if (path.empty()) return false;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
        // O_EXCL never opens an existing file; on EEXIST the next counter is tried, up to 100
        // names, and any other error fails at once.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    struct stat old {};
    // The temporary takes the old file's permission bits so the replacement keeps its mode; when
    // there is no old file, 0666 as reduced by the umask stays.
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    // The data goes out in two halves only so that the "write" hold can stop between them.
    const std::size_t half = data.size() / 2;
    bool ok = WriteAll(fd, data.substr(0, half));
    if (ok) HoldIfAsked(path, "write");
    ok = ok && WriteAll(fd, data.substr(half)) && ::fsync(fd) == 0;
    // Close runs even after a failed write, and its result counts, since a delayed write error can
    // show up only at close.
    ok = (::close(fd) == 0) && ok;
    if (ok) HoldIfAsked(path, "rename");
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    // The rename has not happened, so the old file is untouched and only the temporary goes.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    HoldIfAsked(path, "renamed");
    // Make the rename itself durable; a failure here loses nothing already
    // written, so it does not fail the save.
    const std::string folder = FolderOf(path);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void IniFile::Clear() {
    m_sections.clear();
    // The unnamed leading section always exists, so FromText can start from front() and named
    // sections never get index 0.
    m_sections.emplace_back();
    m_index.clear();
    m_crlf = false;
}

void IniFile::FromText(std::string_view text) {
    Clear();
    const std::size_t firstNewline = text.find('\n');
    // The line-end style is taken from the first line alone.
    m_crlf = firstNewline != std::string_view::npos && firstNewline > 0 &&
             text[firstNewline - 1] == '\r';
    Section* current = &m_sections.front();
    bool named = false;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // Dropping CR makes CRLF lines parse like LF lines; ToText adds it back when m_crlf is
        // set.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view name;
        std::string_view key;
        std::string_view value;
        if (ParseHeader(line, name)) {
            m_sections.emplace_back();
            current = &m_sections.back();
            current->folded = FoldedCopy(name);
            // emplace keeps the first section of a name; a repeated section keeps its lines, but
            // lookups never reach its keys.
            m_index.emplace(current->folded, m_sections.size() - 1);
            named = true;
        } else if (named && ParseKeyLine(line, key, value)) {
            // The line is pushed just below, so lines.size() is the index it will have; a repeated
            // key keeps its first index.
            current->keys.emplace(FoldedCopy(key), current->lines.size());
        }
        // Every line, headers, blanks and comments included, is kept, so ToText reproduces the
        // file; lines before the first header are never indexed as keys.
        current->lines.emplace_back(line);
    }
}

std::string IniFile::ToText() const {
    const std::string_view eol = m_crlf ? "\r\n" : "\n";
    std::size_t size = 0;
    for (const Section& section : m_sections) {
        for (const std::string& line : section.lines) size += line.size() + eol.size();
    }
    std::string text;
    // The size summed first lets the text be built in one allocation; every line gets an end, so a
    // file with no final newline gains one.
    text.reserve(size);
    for (const Section& section : m_sections) {
        for (const std::string& line : section.lines) {
            text += line;
            text += eol;
        }
    }
    return text;
}

bool ReadWholeFile(const std::string& path, std::string& text, int& openError) {
    openError = 0;
    text.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        openError = errno;
        return false;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // fread also returns 0 on a read error, and ferror tells that apart from the end of the file.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool IniFile::Load() {
    Clear();
    std::string text;
    int openError = 0;
    // A missing file, or a path whose folder part is not a folder, is an empty document and true;
    // any other failure gives false with the document cleared.
    if (!ReadWholeFile(m_path, text, openError)) return openError == ENOENT || openError == ENOTDIR;
    FromText(text);
    return true;
}

bool IniFile::Save() const { return ReplaceFileAtomically(m_path, ToText()); }

const std::string* IniFile::FindLine(std::string_view section, std::string_view key) const {
    const auto found = m_index.find(FoldedCopy(section));
    if (found == m_index.end()) return nullptr;
    const Section& s = m_sections[found->second];
    const auto line = s.keys.find(FoldedCopy(key));
    return line == s.keys.end() ? nullptr : &s.lines[line->second];
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue, std::size_t bufferSize) const {
    const std::string* line = FindLine(section, key);
    if (!line) {
        // The default loses its trailing blanks, as with the classic function.
        while (!defaultValue.empty() && IsBlank(defaultValue.back())) defaultValue.remove_suffix(1);
        return CutToBuffer(defaultValue, bufferSize);
    }
    std::string_view k;
    std::string_view raw;
    // Splits the stored line again to get its raw value, since only the line's index is stored.
    ParseKeyLine(*line, k, raw);
    return CutToBuffer(ReadableValue(raw), bufferSize);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::string* line = FindLine(section, key);
    if (!line) return defaultValue;
    std::string_view k;
    std::string_view raw;
    ParseKeyLine(*line, k, raw);
    // A key with an empty or non-numeric value gives 0, not the default.
    return ParseLeadingInt(ReadableValue(raw));
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return FindLine(section, key) != nullptr;
}

IniFile::Section& IniFile::SectionFor(std::string_view section) {
    // A default-constructed IniFile has no sections until Clear adds the leading one.
    if (m_sections.empty()) Clear();
    const std::string name = LineSafe(section);
    std::string folded = FoldedCopy(name);
    const auto found = m_index.find(folded);
    if (found != m_index.end()) return m_sections[found->second];
    m_sections.emplace_back();
    Section& added = m_sections.back();
    added.folded = std::move(folded);
    // The new section goes at the end of the file as just its header line, with no blank line
    // before it.
    added.lines.push_back("[" + name + "]");
    m_index.emplace(added.folded, m_sections.size() - 1);
    return added;
}

void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = SectionFor(section);
    const std::string safeKey = LineSafe(key);
    // Trimmed before folding, as FromText trims keys, so " Key " finds "Key"; a newly added line
    // still uses the untrimmed key.
    const std::string folded = FoldedCopy(Trim(safeKey));
    const auto found = s.keys.find(folded);
    if (found != s.keys.end()) {
        // The key keeps the spelling the file already has.
        std::string& existing = s.lines[found->second];
        // The old key text before '=' is kept, and the whole old value, quotes and blanks
        // included, gives way to the new value.
        existing =
            std::string(Trim(existing.substr(0, existing.find('=')))) + "=" + LineSafe(value);
        return;
    }
    // After the section's last non-blank line, so that the blank lines that
    // set off the next section stay before it.
    std::size_t at = s.lines.size();
    while (at > 1 && Trim(s.lines[at - 1]).empty()) --at;
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at),
                   safeKey + "=" + LineSafe(value));
    // Only blank lines follow `at`, so no stored key index needs to move.
    s.keys.emplace(folded, at);
}

void IniFile::SetInt(std::string_view section, std::string_view key, int value) {
    SetString(section, key, std::to_string(value));
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    const std::string& path) {
    IniFile file(path);
    // The result is ignored on purpose for reading: a failed Load leaves the document empty, so
    // the default comes back.
    file.Load();
    return file.GetString(section, key, defaultValue, bufferSize);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path) {
    IniFile file(path);
    file.Load();
    return file.GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path) {
    IniFile file(path);
    // An unreadable file is left alone rather than replaced by one key.
    if (!file.Load()) return false;
    file.SetString(section, key, value);
    return file.Save();
}

void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::size_t slash = path.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) != prefix) continue;
        // The name goes on with the writer's process id and a counter.
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        // A dash at position 0 means the name has no pid part.
        if (dash == 0 || dash == std::string_view::npos) continue;
        const std::string pid(rest.substr(0, dash));
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const long id = std::strtol(pid.c_str(), nullptr, 10);
        // Signal 0 only checks whether the process exists. Only ESRCH removes the file; a process
        // that exists but cannot be signalled keeps it, and so does a reused pid.
        if (id > 0 && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH) {
            ::unlink((folder + "/" + std::string(name)).c_str());
        }
    }
    ::closedir(dir);
}

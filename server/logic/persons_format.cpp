#include "persons_format.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

#include "ini_file.h"
#include "sjis.h"

std::string PersonsNameKey(int index) {
    char key[32];
    std::snprintf(key, sizeof key, "%s[%d]", "Name", index);
    return key;
}

std::string PersonsPlaceKey(int index) {
    char key[32];
    std::snprintf(key, sizeof key, "%s[%d]", "Place", index);
    return key;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The index of a key "<prefix>i]" written as "%d" would write it, else -1.
// The prefix is given in small letters ("name[").
int IndexedKey(std::string_view key, std::string_view prefix) {
    if (key.size() < prefix.size() + 2 || key.back() != ']') return -1;
    if (!EqualNoCase(key.substr(0, prefix.size()), prefix)) return -1;
    std::string_view digits = key.substr(prefix.size(), key.size() - prefix.size() - 1);
    if (digits.size() > 10 || (digits.size() > 1 && digits.front() == '0')) return -1;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value > 0x7FFFFFFF ? -1 : static_cast<int>(value);
}

// A text that arrives a byte or a run at a time and may be of any length:
// keeps its first `cap` bytes after the leading blanks, its length without
// the trailing blanks, and its last byte that is no blank. That is all a
// reader with a small buffer takes from a line.
class BoundedText {
public:
    explicit BoundedText(std::size_t cap) : m_cap(cap) {}
    void Clear() {
        m_kept.clear();
        m_pending.clear();
        m_blanks = 0;
        m_length = 0;
        m_last = '\0';
    }
    void Add(char c) {
        if (IsBlank(c)) {
            if (m_length == 0) return;
            ++m_blanks;
            if (m_kept.size() + m_pending.size() < m_cap) m_pending += c;
            return;
        }
        if (m_blanks > 0) {
            m_kept += m_pending;
            m_length += m_blanks;
            m_pending.clear();
            m_blanks = 0;
        }
        if (m_kept.size() < m_cap) m_kept += c;
        ++m_length;
        m_last = c;
    }
    // A run without line end. Once the kept bytes are full only the length
    // and the last byte change, so the run is not looked at byte by byte.
    void AddRun(const char* run, std::size_t n) {
        if (!Full()) {
            for (std::size_t i = 0; i < n; ++i) Add(run[i]);
            return;
        }
        std::size_t end = n;
        while (end > 0 && IsBlank(run[end - 1])) --end;
        if (end == 0) {
            m_blanks += n;
            return;
        }
        m_length += m_blanks + end;
        m_blanks = n - end;
        m_last = run[end - 1];
    }
    bool Full() const { return m_kept.size() >= m_cap; }
    std::size_t Length() const { return m_length; }
    std::string_view Kept() const { return m_kept; }
    char Last() const { return m_last; }

private:
    std::size_t m_cap;
    std::string m_kept;
    std::string m_pending;  // blanks after the kept bytes, while they might be kept
    std::size_t m_blanks = 0;
    std::size_t m_length = 0;
    char m_last = '\0';
};

// The value as the reader gives it back: without one pair of surrounding
// double quotes, cut to the buffer.
std::string ReadableValue(const BoundedText& text, std::size_t bufferSize) {
    std::string_view kept = text.Kept();
    std::size_t length = text.Length();
    std::size_t start = 0;
    if (length >= 2 && kept.front() == '"' && text.Last() == '"') {
        start = 1;
        length -= 2;
    }
    return CutToBuffer(kept.substr(start, std::min(length, bufferSize)), bufferSize);
}

enum class KeyKind { Count, Name, Place };

// The [Persons] reader's line states, fed one byte or one run at a time:
// calls onKey(kind, index, value) at the end of each key line of the file's
// first [Persons] section that is "Count", "Name[i]" or "Place[i]".
template <typename OnKey>
class PersonsSectionScanner {
public:
    explicit PersonsSectionScanner(OnKey& onKey) : m_onKey(onKey) {}

    // One chunk of the file, in order.
    void FeedChunk(const char* chunk, std::size_t n) {
        std::size_t i = 0;
        while (i < n) {
            if (InBulk()) {
                if (!FeedRun(chunk, n, i)) break;
                continue;
            }
            FeedLineByte(chunk[i++]);
        }
    }

    // The end of the file ends the last line.
    void Finish() { EndLine(); }

private:
    enum class State { LineStart, Header, Skip, Key, Value };

    // A skipped line, or a value past what is kept, is taken to its end in
    // one run.
    bool InBulk() const {
        return m_state == State::Skip || (m_state == State::Value && m_value.Full());
    }

    // From `i` to the end of the line or of the chunk; false when the chunk
    // ended first.
    bool FeedRun(const char* chunk, std::size_t n, std::size_t& i) {
        const void* found = std::memchr(chunk + i, '\n', n - i);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk) : n;
        if (m_state == State::Value) {
            if (m_pendingCr && end > i) m_value.Add('\r');
            std::size_t runEnd = end;
            m_pendingCr = runEnd > i && chunk[runEnd - 1] == '\r';
            if (m_pendingCr) --runEnd;
            m_value.AddRun(chunk + i, runEnd - i);
        }
        if (!found) return false;
        EndLine();
        i = end + 1;
        return true;
    }

    // A CR ends the line only when a LF follows it.
    void FeedLineByte(char c) {
        if (c == '\n') {
            EndLine();
        } else if (c == '\r') {
            if (m_pendingCr) Feed('\r');
            m_pendingCr = true;
        } else {
            if (m_pendingCr) Feed('\r');
            m_pendingCr = false;
            Feed(c);
        }
    }

    void Feed(char c) {
        switch (m_state) {
            case State::LineStart:
                StartLine(c);
                return;
            case State::Header:
                if (c == ']') {
                    EndHeader();
                    m_state = State::Skip;
                } else {
                    m_header.Add(c);
                }
                return;
            case State::Key:
                if (c == '=') {
                    EndKey();
                } else {
                    m_key.Add(c);
                }
                return;
            case State::Value:
                m_value.Add(c);
                return;
            case State::Skip:
                return;
        }
    }

    void StartLine(char c) {
        if (IsBlank(c)) return;
        if (c == '[') {
            m_header.Clear();
            m_state = State::Header;
        } else {
            m_key.Clear();
            m_state = State::Key;
            m_key.Add(c);
        }
    }

    void EndHeader() {
        const bool persons =
            m_header.Length() == 7 && EqualNoCase(m_header.Kept(), std::string_view("persons"));
        if (m_inPersons) m_inPersons = false;
        if (persons && !m_personsSeen) m_inPersons = m_personsSeen = true;
    }

    void EndKey() {  // at the '='
        m_state = State::Skip;
        if (!m_inPersons || m_key.Length() > 24) return;
        const std::string_view k = m_key.Kept();
        if (EqualNoCase(k, std::string_view("count"))) {
            m_kind = KeyKind::Count;
        } else if ((m_index = IndexedKey(k, "name[")) >= 0) {
            m_kind = KeyKind::Name;
        } else if ((m_index = IndexedKey(k, "place[")) >= 0) {
            m_kind = KeyKind::Place;
        } else {
            return;
        }
        m_value.Clear();
        m_state = State::Value;
    }

    void EndLine() {
        if (m_state == State::Header) EndHeader();
        if (m_state == State::Value) m_onKey(m_kind, m_index, m_value);
        m_state = State::LineStart;
        m_pendingCr = false;
    }

    OnKey& m_onKey;
    State m_state = State::LineStart;
    bool m_inPersons = false;
    bool m_personsSeen = false;
    bool m_pendingCr = false;  // a CR that ends the line if a LF follows
    BoundedText m_header{16};
    BoundedText m_key{24};
    BoundedText m_value{kPersonsValueBuffer + 1};
    KeyKind m_kind = KeyKind::Count;
    int m_index = 0;
};

// Reads the file as a stream through a PersonsSectionScanner. False when the
// file cannot be read (a missing file is empty).
template <typename OnKey>
bool ScanPersonsSection(const std::string& path, OnKey onKey) {
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    PersonsSectionScanner<OnKey> scanner(onKey);
    // Large reads: a gigabyte line then costs a thousand calls, not sixteen
    // thousand.
    std::vector<char> buffer(1 << 20);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        scanner.FeedChunk(buffer.data(), n);
    const bool ok = !std::ferror(file.get());
    scanner.Finish();
    return ok;
}

}  // namespace

std::string EncodePersonsValue(std::string_view value) {
    std::string text(value.substr(0, value.find('\0')));
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    if (!text.empty() && (IsBlank(text.front()) || IsBlank(text.back()) || text.front() == '"' ||
                          text.back() == '"')) {
        return "\"" + text + "\"";
    }
    return text;
}

std::string PersonsFileText(std::string_view pairs, std::size_t count) {
    std::string text;
    text.reserve(pairs.size() + count * 24 + 32);
    text += "[Persons]\nCount=";
    text += std::to_string(count);
    text += '\n';
    for (std::size_t i = 0; i < count && !pairs.empty(); ++i) {
        const std::size_t nameEnd = pairs.find('\0');
        const std::string_view name = pairs.substr(0, nameEnd);
        pairs.remove_prefix(std::min(pairs.size(), nameEnd + 1));
        const std::size_t placeEnd = pairs.find('\0');
        const std::string_view place = pairs.substr(0, placeEnd);
        pairs.remove_prefix(std::min(pairs.size(), placeEnd + 1));
        const int index = static_cast<int>(i);
        text += PersonsNameKey(index);
        text += '=';
        text += EncodePersonsValue(name);
        text += '\n';
        text += PersonsPlaceKey(index);
        text += '=';
        text += EncodePersonsValue(place);
        text += '\n';
    }
    return text;
}

PersonsEntries ReadPersonsEntries(const std::string& path, std::size_t limit) {
    std::map<int, std::string> names;
    // Places come in the same pass while there are no more of them than
    // names may be kept; a file with more is read a second time for the
    // places of the names kept.
    std::map<int, std::string> places;
    bool placesDropped = false;
    int count = 0;
    bool countSeen = false;
    const bool read =
        ScanPersonsSection(path, [&](KeyKind kind, int index, const BoundedText& value) {
            switch (kind) {
                case KeyKind::Count:
                    if (!countSeen) {
                        countSeen = true;
                        count = ParseLeadingInt(ReadableValue(value, kPersonsValueBuffer));
                    }
                    return;
                case KeyKind::Name:
                    // The `limit` smallest indices, each key's first occurrence.
                    if (limit == 0 || (names.size() >= limit && index > names.rbegin()->first))
                        return;
                    if (!names.emplace(index, ReadableValue(value, kPersonsValueBuffer)).second)
                        return;
                    if (names.size() > limit) names.erase(std::prev(names.end()));
                    return;
                case KeyKind::Place:
                    if (placesDropped || places.count(index) != 0) return;
                    places.emplace(index, ReadableValue(value, kPersonsValueBuffer));
                    if (places.size() > limit) {
                        places.clear();
                        placesDropped = true;
                    }
                    return;
            }
        });
    if (!read || count <= 0) return {};
    names.erase(names.lower_bound(count), names.end());
    std::erase_if(names, [](const auto& entry) { return entry.second.empty(); });
    if (names.empty()) return {};

    if (placesDropped) {
        places.clear();
        ScanPersonsSection(path, [&](KeyKind kind, int index, const BoundedText& value) {
            if (kind == KeyKind::Place && names.count(index) != 0)
                places.emplace(index, ReadableValue(value, kPersonsValueBuffer));
        });
    }
    PersonsEntries entries;
    entries.reserve(names.size());
    for (auto& [index, name] : names) {
        auto place = places.find(index);
        entries.emplace_back(std::move(name),
                             place == places.end() ? std::string() : std::move(place->second));
    }
    return entries;
}

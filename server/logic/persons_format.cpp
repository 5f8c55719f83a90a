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
    explicit BoundedText(std::size_t cap) : cap_(cap) {}
    void Clear() {
        kept_.clear();
        pending_.clear();
        blanks_ = 0;
        length_ = 0;
        last_ = '\0';
    }
    void Add(char c) {
        if (IsBlank(c)) {
            if (length_ == 0) return;
            ++blanks_;
            if (kept_.size() + pending_.size() < cap_) pending_ += c;
            return;
        }
        if (blanks_ > 0) {
            kept_ += pending_;
            length_ += blanks_;
            pending_.clear();
            blanks_ = 0;
        }
        if (kept_.size() < cap_) kept_ += c;
        ++length_;
        last_ = c;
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
            blanks_ += n;
            return;
        }
        length_ += blanks_ + end;
        blanks_ = n - end;
        last_ = run[end - 1];
    }
    bool Full() const { return kept_.size() >= cap_; }
    std::size_t Length() const { return length_; }
    std::string_view Kept() const { return kept_; }
    char Last() const { return last_; }

private:
    std::size_t cap_;
    std::string kept_;
    std::string pending_;  // blanks after the kept bytes, while they might be kept
    std::size_t blanks_ = 0;
    std::size_t length_ = 0;
    char last_ = '\0';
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

// Reads the file as a stream and calls onKey(kind, index, value) for each
// key line of its first [Persons] section that is "Count", "Name[i]" or
// "Place[i]". False when the file cannot be read (a missing file is empty).
template <typename OnKey>
bool ScanPersonsSection(const std::string& path, OnKey onKey) {
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;

    enum class State { LineStart, Header, Skip, Key, Value };
    State state = State::LineStart;
    bool inPersons = false;
    bool personsSeen = false;
    bool pendingCr = false;  // a CR that ends the line if a LF follows
    BoundedText header(16);
    BoundedText key(24);
    BoundedText value(kPersonsValueBuffer + 1);
    KeyKind kind = KeyKind::Count;
    int index = 0;

    const auto endHeader = [&] {
        const bool persons =
            header.Length() == 7 && EqualNoCase(header.Kept(), std::string_view("persons"));
        if (inPersons) inPersons = false;
        if (persons && !personsSeen) inPersons = personsSeen = true;
    };
    const auto endKey = [&] {  // at the '='
        state = State::Skip;
        if (!inPersons || key.Length() > 24) return;
        const std::string_view k = key.Kept();
        if (EqualNoCase(k, std::string_view("count"))) {
            kind = KeyKind::Count;
        } else if ((index = IndexedKey(k, "name[")) >= 0) {
            kind = KeyKind::Name;
        } else if ((index = IndexedKey(k, "place[")) >= 0) {
            kind = KeyKind::Place;
        } else {
            return;
        }
        value.Clear();
        state = State::Value;
    };
    const auto endLine = [&] {
        if (state == State::Header) endHeader();
        if (state == State::Value) onKey(kind, index, value);
        state = State::LineStart;
        pendingCr = false;
    };
    const auto feed = [&](char c) {
        switch (state) {
            case State::LineStart:
                if (IsBlank(c)) return;
                if (c == '[') {
                    header.Clear();
                    state = State::Header;
                } else {
                    key.Clear();
                    state = State::Key;
                    key.Add(c);
                }
                return;
            case State::Header:
                if (c == ']') {
                    endHeader();
                    state = State::Skip;
                } else {
                    header.Add(c);
                }
                return;
            case State::Key:
                if (c == '=') {
                    endKey();
                } else {
                    key.Add(c);
                }
                return;
            case State::Value:
                value.Add(c);
                return;
            case State::Skip:
                return;
        }
    };

    // Large reads: a gigabyte line then costs a thousand calls, not sixteen
    // thousand.
    std::vector<char> buffer(1 << 20);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        const char* chunk = buffer.data();
        std::size_t i = 0;
        while (i < n) {
            const bool bulk = state == State::Skip || (state == State::Value && value.Full());
            if (bulk) {
                const void* found = std::memchr(chunk + i, '\n', n - i);
                const std::size_t end =
                    found ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk) : n;
                if (state == State::Value) {
                    if (pendingCr && end > i) value.Add('\r');
                    std::size_t runEnd = end;
                    pendingCr = runEnd > i && chunk[runEnd - 1] == '\r';
                    if (pendingCr) --runEnd;
                    value.AddRun(chunk + i, runEnd - i);
                }
                if (!found) break;
                endLine();
                i = end + 1;
                continue;
            }
            const char c = chunk[i++];
            if (c == '\n') {
                endLine();
            } else if (c == '\r') {
                if (pendingCr) feed('\r');
                pendingCr = true;
            } else {
                if (pendingCr) feed('\r');
                pendingCr = false;
                feed(c);
            }
        }
    }
    const bool ok = !std::ferror(file.get());
    endLine();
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

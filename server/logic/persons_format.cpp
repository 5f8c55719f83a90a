#include "persons_format.h"

#include <cstdio>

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

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The index of a key "Name[i]" written as "%d" would write it, else -1.
int NameKeyIndex(std::string_view key) {
    constexpr std::string_view prefix = "name[";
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

}  // namespace

std::string EncodePersonsValue(std::string_view value) {
    std::string text(value);
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    if (!text.empty() && (IsBlank(text.front()) || IsBlank(text.back()) || text.front() == '"' ||
                          text.back() == '"')) {
        return "\"" + text + "\"";
    }
    return text;
}

int HighestPersonsNameIndex(std::string_view iniText) {
    int highest = -1;
    bool inPersons = false;
    while (!iniText.empty()) {
        std::size_t end = iniText.find('\n');
        std::string_view line = Trim(iniText.substr(0, end));
        iniText.remove_prefix(end == std::string_view::npos ? iniText.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            std::string_view section = Trim(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            inPersons = EqualNoCase(section, kPersonsSection);
            continue;
        }
        if (!inPersons) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        int index = NameKeyIndex(Trim(line.substr(0, eq)));
        if (index > highest) highest = index;
    }
    return highest;
}

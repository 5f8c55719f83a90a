/*
 * Formats the participant list for the terminal client. Names and places arrive as Shift-JIS.
 * WhoColumns measures widths on the Shift-JIS bytes to pad the name column, and only then converts
 * each row to UTF-8 and masks control characters. WhoJson converts each field to UTF-8, escapes it
 * with JsonString, and splits the name with OrgPart and LeafName.
 */
#include "cli_output.h"

#include <algorithm>
#include <cstdio>

#include "org_tree.h"
#include "sjis.h"
#include "text_codec.h"

namespace {

// Counts a lead byte with its follower as two columns and any other byte as one. A lead byte at
// the very end has no follower and counts as one.
std::size_t ColumnWidth(const std::string& sjis) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size()) {
            ++i;
            width += 2;
        } else {
            width += 1;
        }
    }
    return width;
}

}  // namespace

// Works byte by byte: C0 controls and DEL become '?'. A C1 control, which UTF-8 encodes as 0xC2
// followed by 0x80 to 0x9F, is replaced as a whole pair by a single '?'. All other bytes pass
// through unchanged.
std::string TerminalSafe(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x20 || b == 0x7F) {
            out += '?';
        } else if (b == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            out += '?';
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string WhoColumns(const std::vector<std::string>& names,
                       const std::vector<std::string>& places) {
    const std::string nameHeader = "\x96\xbc\x91\x4f";   // 名前
    const std::string placeHeader = "\x8f\x8a\x8d\xdd";  // 所在
    std::size_t width = ColumnWidth(nameHeader);
    for (const std::string& name : names) width = std::max(width, ColumnWidth(name));
    std::string out;
    auto line = [&](const std::string& name, const std::string& place) {
        std::string row = name;
        // Pads to the widest name plus two blanks; with width 10, a 6-column name gets 6 blanks.
        // width is at least every name's width, so the subtraction cannot wrap.
        row.append(width - ColumnWidth(name) + 2, ' ');
        row += place;
        // Trailing blanks of an empty place are of no use to anyone.
        while (!row.empty() && row.back() == ' ') row.pop_back();
        // Conversion and masking come after padding, because the widths are counted in Shift-JIS
        // bytes.
        out += TerminalSafe(Utf8FromSjis(row));
        out += '\n';
    };
    line(nameHeader, placeHeader);
    for (std::size_t i = 0; i < names.size(); ++i)
        line(names[i], i < places.size() ? places[i] : std::string());
    return out;
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string WhoJson(const std::vector<std::string>& names, const std::vector<std::string>& places) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const std::string place = i < places.size() ? places[i] : std::string();
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"name\": " + JsonString(Utf8FromSjis(name)) +
               ", \"organisation\": " + JsonString(Utf8FromSjis(OrgPart(name))) +
               ", \"leaf\": " + JsonString(Utf8FromSjis(LeafName(name))) +
               ", \"place\": " + JsonString(Utf8FromSjis(place)) + "}";
    }
    // An empty list prints as "[]" on one line.
    out += names.empty() ? "]\n" : "\n]\n";
    return out;
}

/*
 * Reduces a Shift-JIS name to its last path component without its extension, for use in the window
 * title.
 */
#include "window_title.h"

#include "sjis.h"

std::string TitleNamePart(const std::string& name) {
    std::size_t start = 0;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        start = 2;
    }
    std::size_t dot = std::string::npos;
    for (std::size_t i = start; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        // A lead byte followed by another byte is skipped as a pair. A lead byte at the very end
        // is handled as a single byte.
        if (IsLeadByte(b) && i + 1 < name.size()) {
            ++i;  // the trail byte may be 0x5C or '.', and is neither here
            continue;
        }
        if (b == '\\' || b == '/') {
            start = i + 1;
            dot = std::string::npos;
        } else if (b == '.') {
            dot = i;
        }
    }
    // The dot is reset at each separator, so "x\\a.b.c" gives "a.b", and a last part with no dot
    // is kept whole.
    std::string part =
        name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    return part;
}

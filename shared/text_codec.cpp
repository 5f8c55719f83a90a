#include "text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One conversion descriptor per direction and thread: opening one costs far
// more than converting a name, and the everyone window converts thousands.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; stops at a byte sequence it cannot take and
    // returns the errno of the stop (0 when everything went through).
    int Run(std::string_view& in, std::string& out) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char buffer[1024];
        int error = 0;
        while (srcLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                error = errno;
                break;
            }
        }
        if (error == 0) {
            // Flush any shift state (none for these encodings, but harmless).
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
        }
        in.remove_prefix(in.size() - srcLeft);
        return error;
    }

private:
    iconv_t m_cd;
};

Converter& FromSjis() {
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& ToSjis() {
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

// Length of the UTF-8 sequence that starts the text: 1 for a byte that starts
// no valid sequence, so the caller always advances.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = 1;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
    }
    if (n > s.size()) return 1;
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Converts UTF-8 to Shift-JIS; every character that cannot be carried is
// handed to `onUnconvertible` and skipped.
template <typename OnUnconvertible>
bool ConvertToSjis(std::string_view utf8, std::string& out, OnUnconvertible onUnconvertible) {
    Converter& converter = ToSjis();
    if (!converter.Ok()) return false;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        if (converter.Run(utf8, out) == 0) break;
        const std::size_t n = Utf8SequenceLength(utf8);
        onUnconvertible(utf8.substr(0, n));
        utf8.remove_prefix(n);
    }
    return true;
}

}  // namespace

std::string Utf8FromSjis(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() * 3 / 2);
    Converter& converter = FromSjis();
    if (!converter.Ok()) {
        for (char c : sjis) {
            if (static_cast<unsigned char>(c) < 0x80) {
                out.push_back(c);
            } else {
                out += kReplacementUtf8;
            }
        }
        return out;
    }
    while (!sjis.empty()) {
        if (converter.Run(sjis, out) == 0) break;
        // An invalid or cut-off character: show it and go on with the next
        // byte, which may start a valid character again.
        out += kReplacementUtf8;
        sjis.remove_prefix(1);
    }
    return out;
}

std::optional<std::string> SjisFromUtf8(std::string_view utf8, std::string* unconvertible) {
    std::string out;
    bool lost = false;
    if (unconvertible) unconvertible->clear();
    const bool ok = ConvertToSjis(utf8, out, [&](std::string_view bad) {
        lost = true;
        if (unconvertible) {
            // Invalid UTF-8 is reported as the replacement character.
            const bool character = bad.size() > 1 || static_cast<unsigned char>(bad[0]) < 0x80;
            *unconvertible += character ? bad : kReplacementUtf8;
        }
    });
    if (!ok || lost) return std::nullopt;
    return out;
}

std::string SjisFromUtf8Lossy(std::string_view utf8) {
    std::string out;
    ConvertToSjis(utf8, out, [&out](std::string_view) { out.push_back('?'); });
    return out;
}

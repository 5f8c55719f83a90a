/*
 * Converts between the local clipboard, as IClipboard offers it, and format-tagged clip records.
 * Capture turns text into a UTF-16LE and a Shift-JIS record, a BMP file into a DIB, and an EMF
 * file into a record read back from the scratch file. Restore runs the other way: it picks one
 * text record, rebuilds the BMP file header from the DIB's own header, and writes the metafile to
 * the scratch file. The scratch file at the metafile path is the only state shared between the two
 * directions.
 */
#include "clipboard_transfer.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "text_codec.h"

namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;

// Records carry their own terminator: two zero bytes end UTF-16LE text, one ends Shift-JIS text.
std::vector<std::uint8_t> WithNul(std::vector<std::uint8_t> bytes, std::size_t nulBytes) {
    bytes.insert(bytes.end(), nulBytes, 0);
    return bytes;
}

std::string UpToNul(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(StrLen(bytes)));
}

// Truncates any earlier content; true only when both the open and the write succeeded, so a failed
// write reports false.
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian: the bytes 0x34 0x12 give 0x1234; the caller must make sure two bytes exist.
std::uint16_t GetU16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Takes 1 to 4 bytes by range and expects a code point no higher than 0x10FFFF, which is what
// NextCodePoint and the surrogate pairs below produce.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Next code point of UTF-8 text; malformed sequences give U+FFFD.
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
    // Precondition: i < s.size(). On a bad continuation byte i stays on that byte, so the next
    // call starts a fresh sequence there instead of swallowing it.
    const auto b0 = static_cast<unsigned char>(s[i++]);
    int extra = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) return b0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

}  // namespace

bool IsTransferredClipFormat(std::uint32_t format) {
    switch (format) {
        case CF_TEXT:
        case CF_OEMTEXT:
        case CF_DIB:
        case CF_UNICODETEXT:
        case CF_DSPTEXT:
        case CF_ENHMETAFILE:
            return true;
        default:
            return false;
    }
}

std::vector<std::uint8_t> Utf16leFromUtf8(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    // Each UTF-8 byte yields at most two output bytes (a 4-byte sequence becomes a 4-byte
    // surrogate pair), so this reserve is never outgrown.
    out.reserve(utf8.size() * 2);
    auto put = [&out](std::uint32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = NextCodePoint(utf8, i);
        // Example: U+1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD83D and the low
        // unit 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 | (cp >> 10));
            put(0xDC00 | (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string Utf8FromUtf16le(std::span<const std::uint8_t> bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t unit = GetU16(&bytes[i * 2]);
        if (unit == 0) break;
        // A high surrogate needs a low one right after it; unpaired halves, including a high one
        // in the last unit, become U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = GetU16(&bytes[(i + 1) * 2]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
    }
    return out;
}

std::vector<std::uint8_t> DibFromBmpFile(std::span<const std::uint8_t> bmp) {
    // The file must start with "BM" and hold more than the 14-byte file header plus 4 bytes;
    // otherwise the result is empty, which capture treats as no image.
    if (bmp.size() <= kBmpFileHeaderSize + 4 || bmp[0] != 'B' || bmp[1] != 'M') return {};
    return std::vector<std::uint8_t>(bmp.begin() + kBmpFileHeaderSize, bmp.end());
}

std::vector<std::uint8_t> BmpFileFromDib(std::span<const std::uint8_t> dib) {
    // The pixel bits follow the info header, the colour masks of a
    // BITMAPINFOHEADER with BI_BITFIELDS, and the colour table.
    if (dib.size() < 16) return {};
    // Fields are read little-endian: the size is at offset 0, the bit count at 10 in the 12-byte
    // core header, and at 14 in larger headers, with compression at 16 and colours used at 32.
    const std::uint32_t headerSize = GetU32(dib.data());
    if (headerSize < 12 || headerSize > dib.size()) return {};
    std::uint64_t colours = 0;
    std::uint64_t masks = 0;
    std::uint32_t entrySize = 4;
    if (headerSize == 12) {  // BITMAPCOREHEADER
        const std::uint16_t bits = GetU16(&dib[10]);
        entrySize = 3;
        if (bits <= 8) colours = 1ull << bits;
    } else {
        if (dib.size() < 36) return {};
        const std::uint16_t bits = GetU16(&dib[14]);
        const std::uint32_t compression = GetU32(&dib[16]);
        const std::uint32_t used = GetU32(&dib[32]);
        // A colours-used value of zero means a full table for 8 bits or fewer and no table above
        // that.
        colours = used != 0 ? used : (bits <= 8 ? (1ull << bits) : 0);
        // Separate masks are counted only after a 40-byte header: 12 bytes for compression 3 and
        // 16 bytes for compression 6.
        if (headerSize == 40 && (compression == 3 || compression == 6)) {
            masks = compression == 3 ? 12 : 16;
        }
    }
    // Example: a 40-byte header, 8 bits and colours used 0 give 14 + 40 + 0 + 256 * 4 = 1078.
    const std::uint64_t bitsOffset = kBmpFileHeaderSize + headerSize + masks + colours * entrySize;
    const std::uint64_t fileSize = kBmpFileHeaderSize + dib.size();
    // An offset past the end of the file, or a size the 32-bit header field cannot hold, gives
    // empty, so restore sets no image.
    if (bitsOffset > fileSize || fileSize > 0xFFFFFFFFu) return {};
    std::vector<std::uint8_t> bmp(kBmpFileHeaderSize, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(&bmp[2], static_cast<std::uint32_t>(fileSize));
    PutU32(&bmp[10], static_cast<std::uint32_t>(bitsOffset));
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    return bmp;
}

std::vector<ClipRecord> CaptureClipRecords(IClipboard& clipboard, const std::string& metafilePath) {
    ClipboardContent content;
    std::vector<ClipRecord> records;
    if (!clipboard.Read(content)) return records;
    if (content.hasText) {
        records.push_back({CF_UNICODETEXT, WithNul(Utf16leFromUtf8(content.text), 2)});
        // Both text forms are sent, so a reader of either format finds the text.
        const std::string sjis = SjisFromUtf8Lossy(content.text);
        records.push_back({CF_TEXT, WithNul({sjis.begin(), sjis.end()}, 1)});
    }
    if (!content.bmp.empty()) {
        if (auto dib = DibFromBmpFile(content.bmp); !dib.empty()) {
            records.push_back({CF_DIB, std::move(dib)});
        }
    }
    if (!content.emf.empty()) {
        // The metafile travels through its scratch file, which the next
        // capture or restore overwrites.
        std::remove(metafilePath.c_str());
        if (WriteWholeFile(metafilePath, content.emf)) {
            // The record is sent as read back from the file; an empty or unreadable file adds no
            // record.
            if (auto bytes = ReadWholeFile(metafilePath); !bytes.empty()) {
                records.push_back({CF_ENHMETAFILE, std::move(bytes)});
            }
        }
    }
    return records;
}

bool RestoreClipRecords(IClipboard& clipboard, std::span<const std::uint8_t> payload,
                        const std::string& metafilePath) {
    ClipboardContent content;
    const ClipRecord* unicodeText = nullptr;
    const ClipRecord* byteText = nullptr;
    // For text, the first record of each kind wins, and a Unicode record beats byte text whatever
    // their order. The pointers stay valid because records lives until the function returns.
    const std::vector<ClipRecord> records = ParseClipRecords(payload);
    for (const ClipRecord& record : records) {
        switch (record.format) {
            case CF_UNICODETEXT:
                if (!unicodeText) unicodeText = &record;
                break;
            case CF_TEXT:
            case CF_OEMTEXT:
            case CF_DSPTEXT:
                if (!byteText) byteText = &record;
                break;
            case CF_DIB:
                // A DIB that fails to convert leaves bmp empty, so a later DIB record gets its
                // turn.
                if (content.bmp.empty()) content.bmp = BmpFileFromDib(record.data);
                break;
            case CF_ENHMETAFILE:
                // Each metafile record overwrites the scratch file; content takes a metafile only
                // when its scratch file was written.
                if (WriteWholeFile(metafilePath, record.data)) content.emf = record.data;
                break;
            default:
                break;
        }
    }
    if (unicodeText) {
        content.hasText = true;
        content.text = Utf8FromUtf16le(unicodeText->data);
    } else if (byteText) {
        content.hasText = true;
        // Byte text is read as Shift-JIS whichever of the three formats it came in.
        content.text = Utf8FromSjis(UpToNul(byteText->data));
    }
    // With no usable record, content stays empty and Write is asked to empty the clipboard.
    return clipboard.Write(content);
}

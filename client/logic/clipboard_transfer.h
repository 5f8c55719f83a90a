// Moving the local clipboard to and from clipboard item records.
//
// Records carry Windows clipboard formats: CF_TEXT (Shift-JIS), CF_OEMTEXT,
// CF_DSPTEXT, CF_UNICODETEXT (UTF-16LE), CF_DIB (a BMP file without its
// 14-byte file header) and CF_ENHMETAFILE (an EMF file, which also goes
// through the scratch file "METAFILE.EMF" beside the program). A desktop
// clipboard is reached only through IClipboard.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol.h"

// What the local clipboard holds, in the shapes a desktop clipboard offers.
struct ClipboardContent {
    bool hasText = false;
    std::string text;               // UTF-8
    std::vector<std::uint8_t> bmp;  // a whole BMP file, empty for none
    std::vector<std::uint8_t> emf;  // a whole EMF file, empty for none
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // False when the clipboard cannot be read at all.
    virtual bool Read(ClipboardContent& content) = 0;
    // Replaces everything on the clipboard with `content` (an empty content
    // empties it). False when the clipboard cannot be written.
    virtual bool Write(const ClipboardContent& content) = 0;
};

bool IsTransferredClipFormat(std::uint32_t format);

// The records sent with REQ_CLIP_PUT, in the order text (CF_UNICODETEXT,
// then CF_TEXT with unconvertible characters replaced by '?'), image (CF_DIB),
// metafile (CF_ENHMETAFILE, written to `metafilePath` first).
std::vector<ClipRecord> CaptureClipRecords(IClipboard& clipboard, const std::string& metafilePath);

// Puts the records of an ANS_CLIP_GET payload on the clipboard: text from
// CF_UNICODETEXT in preference to CF_TEXT, CF_OEMTEXT, CF_DSPTEXT (each up to
// its first NUL), an image from CF_DIB, a metafile from CF_ENHMETAFILE (also
// written to `metafilePath`). A payload without a complete record empties the
// clipboard. False when the clipboard could not be written.
bool RestoreClipRecords(IClipboard& clipboard, std::span<const std::uint8_t> payload,
                        const std::string& metafilePath);

// ---- conversions the records need ----
std::vector<std::uint8_t> Utf16leFromUtf8(std::string_view utf8);  // without a NUL
std::string Utf8FromUtf16le(std::span<const std::uint8_t> bytes);  // up to the first NUL
// A DIB is a BMP file without its 14-byte file header. Empty on malformed input.
std::vector<std::uint8_t> DibFromBmpFile(std::span<const std::uint8_t> bmp);
std::vector<std::uint8_t> BmpFileFromDib(std::span<const std::uint8_t> dib);

// The one conversion between the logic's Shift-JIS bytes and the UI's UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Shift-JIS (CP932) to UTF-8. Bytes that are not valid Shift-JIS become
// U+FFFD, so a peer's damaged name still shows.
std::string Utf8FromSjis(std::string_view sjis);

// UTF-8 to Shift-JIS. Text that Shift-JIS cannot carry gives no result, and
// `unconvertible` (when given) receives those characters, in UTF-8.
std::optional<std::string> SjisFromUtf8(std::string_view utf8,
                                        std::string* unconvertible = nullptr);

// UTF-8 to Shift-JIS replacing what cannot be carried with '?', as Windows
// does when it converts clipboard text.
std::string SjisFromUtf8Lossy(std::string_view utf8);

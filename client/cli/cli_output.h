// What the terminal client prints for the list of participants: aligned
// columns or JSON, both UTF-8, from the Shift-JIS snapshot.
#pragma once

#include <string>
#include <vector>

// Two columns, "名前" and "所在", the name column padded to its widest entry.
// Widths are those of the Shift-JIS text: a double-byte character takes two
// columns, a single byte (half-width katakana too) one, as terminals show them.
std::string WhoColumns(const std::vector<std::string>& names,
                       const std::vector<std::string>& places);

// A JSON array with one object per participant: "name" (the whole name),
// "organisation" (the text before the last separator), "leaf" (the text
// after it) and "place".
std::string WhoJson(const std::vector<std::string>& names, const std::vector<std::string>& places);

// UTF-8 text for a terminal: control characters (C0, DEL and C1), which a
// name from the network could use to drive the terminal, become '?'.
std::string TerminalSafe(const std::string& utf8);

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& utf8);

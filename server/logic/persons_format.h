// How participant names and places are kept in PERSONS.INI.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Section and keys of the persons file.
inline constexpr const char* kPersonsSection = "Persons";
inline constexpr const char* kPersonsCountKey = "Count";
std::string PersonsNameKey(int index);   // "Name[index]"
std::string PersonsPlaceKey(int index);  // "Place[index]"

// Values are read back into a buffer of this size (at most 258 bytes survive).
inline constexpr std::size_t kPersonsValueBuffer = 259;

// The text to write for a name or place. An ini line cannot hold CR or LF, so
// each becomes a space in the file (the table in memory keeps them). A value
// the reader would change (blanks at either end, a double quote at either
// end) is wrapped in one pair of double quotes, which the reader strips. Every
// other value is written as is.
std::string EncodePersonsValue(std::string_view value);

using PersonsEntries = std::vector<std::pair<std::string, std::string>>;

// The whole file for a table given as name NUL place NUL pairs: "Count"
// first, then Name[i] and Place[i] in table order.
std::string PersonsFileText(std::string_view pairs, std::size_t count);

// The entries a load takes from PERSONS.INI, read as the private-profile
// reader would (first [Persons] section, first occurrence of each key,
// values cut to the 259-byte buffer): Name[i] and Place[i] for every i below
// Count whose name is not empty, in order of i, at most `limit` of them.
// The file is read as a stream (once; a second time only when it holds more
// places than `limit`), keeping no more than `limit` names and places and the
// first bytes of the line at hand, so neither what Count claims nor the
// length of a line sets the cost. A missing file gives no entries.
PersonsEntries ReadPersonsEntries(const std::string& path, std::size_t limit);

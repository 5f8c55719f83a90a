// How participant names and places are kept in PERSONS.INI.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Highest i for which the section "Persons" of the ini text has a key
// "Name[i]", or -1. Bounds the load of a file whose Count claims more entries
// than it holds.
int HighestPersonsNameIndex(std::string_view iniText);

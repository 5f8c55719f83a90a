// Whole numbers typed into fields: optional blanks around an optionally
// signed run of ASCII digits. The caller checks the range, so that a number
// too big for its field can be told apart from text that is no number.
#pragma once

#include <QString>
#include <optional>

// No result for anything else, or for a number beyond 64 bits.
std::optional<long long> ParseInteger(const QString& text);

// Shift-JIS participant data at the widget boundary, in QString terms.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "text_codec.h"

inline QString QStringFromSjis(std::string_view sjis) {
    return QString::fromStdString(Utf8FromSjis(sjis));
}

// No result when the text holds characters Shift-JIS cannot carry; they are
// then put in `unconvertible`.
inline std::optional<std::string> SjisFromQString(const QString& text,
                                                  QString* unconvertible = nullptr) {
    std::string bad;
    auto sjis = SjisFromUtf8(text.toStdString(), &bad);
    if (!sjis && unconvertible) *unconvertible = QString::fromStdString(bad);
    return sjis;
}

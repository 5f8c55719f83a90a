/*
 * Parses trimmed field text as a signed 64-bit integer.
 */
#include "integer_text.h"

std::optional<long long> ParseInteger(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype start = !t.isEmpty() && (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
    // Catches empty text and a lone sign: " + " trims to "+", so start equals the size.
    if (start == t.size()) return std::nullopt;
    for (qsizetype i = start; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    }
    bool ok = false;
    // Overflow is reported through ok.
    const long long value = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// The board the load benchmarks fill: 50 departments of 20 sections each, as
// an organisation of that size has, and the two places they switch between.
// Shift-JIS, as on the wire.
#pragma once

#include <string>

inline const std::string kDept = "\x95\x94";                     // 部
inline const std::string kSection = "\x89\xDB";                  // 課
inline const std::string kPerson = "\x96\xBC\x91\x4F";           // 名前
inline const std::string kPresent = "\x8D\xDD\x90\xC8";          // 在席
inline const std::string kMeeting = "\x89\xEF\x8B\x63\x8E\xBA";  // 会議室

inline std::string NameOf(int k) {
    return kDept + std::to_string(k % 50) + "\\" + kSection + std::to_string((k / 50) % 20) + "\\" +
           kPerson + std::to_string(k);
}

/*
 * Maps client states, reply codes, byte counts, ports and typed place texts to the UTF-8 texts the
 * window shows; each function is a lookup or a small formatter with no shared state.
 */
#include "client_texts.h"

#include <cstdio>

#include "client_settings.h"

// Text, and any value the switch does not name, falls through to the empty string.
const char* ClientStatusText(ClientStatus status) {
    switch (status) {
        case ClientStatus::NotConnected:
            return "未接続";
        case ClientStatus::Ready:
            return "Ready";
        case ClientStatus::Connecting:
            return "接続中";
        case ClientStatus::CreatingSocket:
            return "ソケット作成中";
        case ClientStatus::SettingPlace:
            return "所在変更要求中";
        case ClientStatus::Text:
            break;
    }
    return "";
}

const char* ReplyStatusText(std::uint32_t status) {
    switch (status) {
        case 1:
            return "DODarovaが要求を受け付けませんでした";
        case 2:
            return "不正なデータを検出しました";
        case 3:
            return "DODarovaでメモリー取得失敗";
        case 4:
            return "クリップボードデータはありません";
        default:
            return "";
    }
}

// 64 bytes fit the longest case: two 20-digit numbers, " / ", " Bytes" and the NUL make 50.
std::string ProgressText(std::uint64_t done, std::uint64_t total) {
    char text[64];
    std::snprintf(text, sizeof text, "%llu / %llu Bytes", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
    return text;
}

// Takes long long so a value beyond the range of int is compared as it stands rather than narrowed
// first.
bool IsValidPort(long long port) { return port >= kMinPort && port <= kMaxPort; }

std::string PortRangeMessage() {
    return std::to_string(kMinPort) + " から " + std::to_string(kMaxPort) +
           " までの整数を入力してください。";
}

std::string BadPortStatus(long long port) {
    return "ポート番号" + std::to_string(port) + "は使えません";
}

std::string PlaceTextRefusal(const std::string& sjisPlace) {
    if (sjisPlace.empty()) return "所在を入力してください。";
    // The limit counts Shift-JIS bytes, so 255 bytes is refused; a full-width character takes two
    // bytes, so the message offers 254 / 2 = 127 characters.
    if (sjisPlace.size() > kMaxStoredPlaceBytes) {
        return "所在が長すぎます。" + std::to_string(kMaxStoredPlaceBytes) + " バイト（全角で " +
               std::to_string(kMaxStoredPlaceBytes / 2) + " 文字）以内にしてください。";
    }
    return {};
}

// The client's own fixed texts. They are UTF-8 literals (the window shows
// them as they are); none of them travels over the wire.
#pragma once

#include <cstdint>
#include <string>

#include "window_messages.h"

// Status line texts of the fixed states: "未接続", "Ready", "接続中",
// "ソケット作成中", "所在変更要求中"; "" for Text.
const char* ClientStatusText(ClientStatus status);

// What a non-zero reply status shows; "" (status line unchanged) for values
// the protocol does not define.
const char* ReplyStatusText(std::uint32_t status);

inline constexpr const char* kTextNoMemory = "メモリー取得失敗";
inline constexpr const char* kTextNoParticipants = "参加者はいません。";
inline constexpr const char* kTextVersionOk = "バージョンO.K.";
inline constexpr const char* kTextVersionMismatch = "バージョン不一致！！";
inline constexpr const char* kTextCombinationItem = "組み合わせ所在";
inline constexpr const char* kTextTemporaryItem = "一時的な所在";
// Joining needs a name; the connection properties open with this text shown.
inline constexpr const char* kTextNoName = "名前が設定されていません";
// Status when the chosen item stands for an empty place: nothing is sent.
inline constexpr const char* kTextEmptyPlace = "所在が空のため送信しません";

// Why a place text typed by the user cannot be taken (UTF-8), or "" when it
// can: an empty place (the server ignores it) or one the settings cannot
// keep (kMaxStoredPlaceBytes).
std::string PlaceTextRefusal(const std::string& sjisPlace);

// "%d / %d Bytes" while a block is sent or received.
std::string ProgressText(std::uint64_t done, std::uint64_t total);

// The ports a connection can use, and what the user is told otherwise.
inline constexpr int kMinPort = 1024;
inline constexpr int kMaxPort = 65535;
bool IsValidPort(long long port);
std::string PortRangeMessage();  // "1024 から 65535 までの整数を入力してください。"
// Status text when a request cannot go out because the stored port is unusable.
std::string BadPortStatus(long long port);

// Texts of the window about the web board and who may connect (UTF-8).
#pragma once

namespace web_text {

inline constexpr const char* kAllowFromGroup = "接続を許可するアドレス（空欄ならすべて許可）";
inline constexpr const char* kAllowFromHint = "例: 192.168.1.0/24, 10.0.0.5, 2001:db8::/32";
// Followed by the entry, then kNotAnAddressTail.
inline constexpr const char* kNotAnAddressHead = "「";
inline constexpr const char* kNotAnAddressTail = "」はアドレスでもネットワークでもありません。";
inline constexpr const char* kListenRefused =
    "接続を許可するアドレスに誤りがあるため接続できません。オプションで直してください。";

}  // namespace web_text

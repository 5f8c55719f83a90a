// The server window's fixed texts. They are UTF-8 literals: they are shown,
// never sent to clients.
#pragma once

namespace server_text {

// The window's fixed texts are UTF-8 literals. The half-width katakana in several labels are three
// bytes each, so byte length is no guide to how wide a label is shown.
inline constexpr const char* kBaseCaption = "DODarova";
inline constexpr const char* kPortLabel = "ﾎﾟｰﾄ番号";
inline constexpr const char* kAddressLabel = "IPｱﾄﾞﾚｽ";
inline constexpr const char* kHostLabel = "ﾎｽﾄ名";
inline constexpr const char* kConnect = "接続";
inline constexpr const char* kDisconnect = "切断";
inline constexpr const char* kNotConnected = "未接続";

// In every menu text, the letter after "&" becomes the item's keyboard mnemonic, which Qt
// underlines; "&&" would be needed for a literal ampersand.
inline constexpr const char* kMenuSettings = "設定(&S)";
inline constexpr const char* kMenuOptions = "オプション(&O)";
inline constexpr const char* kMenuView = "表示(&V)";
inline constexpr const char* kMenuTree = "ツリー(&T)";
inline constexpr const char* kMenuAffiliation = "所属名表示(&F)";
inline constexpr const char* kMenuChildOrgs = "子組織の参加者(&C)";
inline constexpr const char* kMenuEdit = "編集(&E)";
inline constexpr const char* kMenuChangePlace = "所在の変更(&M)";
inline constexpr const char* kMenuDelete = "削除(&D)";
inline constexpr const char* kMenuHelp = "ヘルプ(&H)";
inline constexpr const char* kMenuHelpTopics = "ヘルプ(&H)";
inline constexpr const char* kMenuAbout = "ﾊﾞｰｼﾞｮﾝ情報.";

inline constexpr const char* kAskDisconnect = "本当に切断しますか？";
// This text is written to follow the participant's name directly, so it begins with the honorific
// さん.
inline constexpr const char* kAskDeleteSuffix = "さんを削除していいのですか。ホントにホント？";
inline constexpr const char* kNotAnInteger = "整数を入力してください。";
// This names the full range of a TCP port with 0 left out, matching the 1 to 65535 check it
// reports.
inline constexpr const char* kPortOutOfRange =
    "ポート番号には1から65535までの整数を入力してください。";
inline constexpr const char* kPersonsNotSaved = "参加者ファイルを保存できませんでした。";
inline constexpr const char* kSettingsNotSaved = "設定を保存できませんでした。";
// The text ends in ": " so that the characters that cannot be written in Shift-JIS can be appended
// straight after it.
inline constexpr const char* kNotShiftJis = "次の文字はShift-JISで表せないため使えません: ";

inline constexpr const char* kOptionsCaption = "オプション";
inline constexpr const char* kConnectOnStart = "起動時に接続";
inline constexpr const char* kSavePersons = "終了時に参加者をセーブ";
inline constexpr const char* kUseIniFile = "iniファイルを使用する";
inline constexpr const char* kTitleGroup = "タイトル";
inline constexpr const char* kRootNameGroup = "最上位階層名";
inline constexpr const char* kCancel = "ｷｬﾝｾﾙ";
inline constexpr const char* kNewPlaceCaption = "新しい所在";

inline constexpr const char* kAboutCaption = "ﾊﾞｰｼﾞｮﾝ情報 DODarova";
// The trailing space separates this prefix from the version text joined onto it.
inline constexpr const char* kAboutVersionPrefix = "DODarova Version ";
inline constexpr const char* kMail = "メール";
inline constexpr const char* kMakerWebPage = "https://kavren-soft.example/dodarova/";
inline constexpr const char* kMakerMail = "support@kavren-soft.example";

inline constexpr const char* kHelpCaption = "DODarova ヘルプ";

}  // namespace server_text

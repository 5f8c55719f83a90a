/*
 * Turns the terminal client's argument list into a CliParse: one command, its text, and overrides
 * for server, name and wait time, or an error message. ParseCliArguments walks the arguments once
 * and stops at the first error. An option's value is taken by consuming the argument after it, and
 * ParseServer and ParseInt check server and number texts. After the loop the command is settled:
 * --help wins over any other command, a missing command is an error, and --json is allowed only
 * with --who. CliUsage builds the --help text, inserting the program name and the default wait.
 */
#include "cli_options.h"

#include <charconv>

#include "client_texts.h"

namespace {

// Accepts only a whole decimal int that fills the entire text. from_chars must succeed and stop
// exactly at the end, so "12x", " 12" and out-of-range values are refused. An empty text is
// refused before from_chars is called.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// HOST or HOST:PORT. The port, when given, must be a usable one.
bool ParseServer(const std::string& text, CliOptions& o, std::string& error) {
    // Splits at the last colon, so "host:8080" gives host "host" and port 8080. A text with
    // several colons is split at the final one.
    const auto colon = text.rfind(':');
    std::string host = text;
    if (colon != std::string::npos) {
        int port = 0;
        // An empty port, as in "host:", fails ParseInt and is reported as a port error. The port
        // is stored in the options only after it passes both checks.
        if (!ParseInt(text.substr(colon + 1), port) || !IsValidPort(port)) {
            error = "--server のポート: " + PortRangeMessage();
            return false;
        }
        o.port = port;
        host = text.substr(0, colon);
    }
    // Catches ":8080" and an empty --server value. o.port may already be set at this point, but
    // the error ends the whole parse.
    if (host.empty()) {
        error = "--server にサーバーのアドレスがありません";
        return false;
    }
    o.host = host;
    return true;
}

}  // namespace

CliParse ParseCliArguments(const std::vector<std::string>& args) {
    CliParse result;
    CliOptions& o = result.options;
    std::string& error = result.error;
    // Allows a single command. A second command flag sets the error and returns false, which also
    // keeps value() from consuming that flag's argument through the && chain.
    auto setCommand = [&](CliCommand command, const std::string& flag) {
        if (o.command != CliCommand::None) {
            error = "コマンドは一度に一つだけです: " + flag;
            return false;
        }
        o.command = command;
        return true;
    };
    bool help = false;
    // Only the first problem is reported, since the loop ends on any error. i may also be advanced
    // inside value() and by --who.
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& a = args[i];
        const bool hasNext = i + 1 < args.size();
        // Consumes the next argument as the value whatever it looks like, so "--name --json" makes
        // the name "--json". With nothing left, it records the error instead.
        auto value = [&](std::string& into) {
            if (!hasNext) {
                error = a + " の後に値がありません";
                return false;
            }
            into = args[++i];
            return true;
        };
        // Help is only noted here. The remaining arguments are still parsed and checked, and the
        // command becomes Help after the loop.
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--who") {
            // The filter text is optional: the next argument, unless it is an option.
            if (setCommand(CliCommand::Who, a) && hasNext && !args[i + 1].starts_with("--"))
                o.text = args[++i];
        } else if (a == "--set-place") {
            // An explicitly empty value ("") is refused here; a missing value has already been
            // reported by value().
            if (setCommand(CliCommand::SetPlace, a) && value(o.text) && o.text.empty())
                error = "--set-place の所在が空です";
        } else if (a == "--rename") {
            if (setCommand(CliCommand::Rename, a) && value(o.text) && o.text.empty())
                error = "--rename の新しい名前が空です";
        } else if (a == "--leave") {
            setCommand(CliCommand::Leave, a);
        } else if (a == "--version-check") {
            setCommand(CliCommand::VersionCheck, a);
        } else if (a == "--root-name") {
            setCommand(CliCommand::RootName, a);
        } else if (a == "--clip-get") {
            setCommand(CliCommand::ClipGet, a);
        } else if (a == "--clip-put") {
            setCommand(CliCommand::ClipPut, a);
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--server") {
            std::string server;
            if (value(server)) ParseServer(server, o, error);
        } else if (a == "--name") {
            std::string name;
            if (value(name)) {
                if (name.empty())
                    error = "--name の名前が空です";
                else
                    o.name = name;
            }
        } else if (a == "--timeout") {
            std::string seconds;
            // A text like "12x" leaves 12 in o.waitSeconds, but the error ends the parse. Numbers
            // outside 1 to kMaxWaitSeconds are refused as well.
            if (value(seconds) && (!ParseInt(seconds, o.waitSeconds) || o.waitSeconds < 1 ||
                                   o.waitSeconds > kMaxWaitSeconds))
                error =
                    "--timeout は 1 から " + std::to_string(kMaxWaitSeconds) + " までの秒数です";
        } else {
            // Anything else, including a plain word with no leading dashes, is reported as an
            // unknown option.
            error = "知らないオプションです: " + a;
        }
    }
    if (!error.empty()) return result;
    // With --help, any command given is replaced by Help, so "--leave --help" only prints the
    // usage.
    if (help) {
        o.command = CliCommand::Help;
    } else if (o.command == CliCommand::None) {
        error = "コマンドがありません";
    } else if (o.json && o.command != CliCommand::Who) {
        error = "--json は --who と一緒に使います";
    }
    return result;
}

// The default wait is inserted from kDefaultWaitSeconds, so the text follows the constant.
std::string CliUsage(const std::string& program) {
    return "使い方: " + program +
           " コマンド [オプション]\n"
           "\n"
           "所在ボードを端末から使います。接続先と名前はクライアント ZUVuviro "
           "の設定から取ります。\n"
           "\n"
           "コマンド (一度に一つ):\n"
           "  --who [文字]        全員の名前と所在を表示します。文字を指定すると、名前 "
           "(組織を含む)\n"
           "                      か所在にその文字を含む人だけを表示します "
           "(英字の大文字と小文字、\n"
           "                      全角と半角の英数字とカタカナは区別しません)\n"
           "  --json              --who の結果を UTF-8 の JSON で出力します: 一人ごとに\n"
           "                      name (名前), organisation (組織), leaf (個人名), place (所在)\n"
           "  --set-place 所在    自分の所在を設定します (ボードに参加します)\n"
           "  --leave             ボードから抜けます\n"
           "  --rename 新しい名前  ボード上の自分の名前を変えます (設定は変えません)\n"
           "  --version-check     サーバーとバージョンが一致するか確かめます\n"
           "  --root-name         組織全体の名前を表示します\n"
           "  --clip-get          共有クリップボードの文字を標準出力に書きます\n"
           "  --clip-put          標準入力の文字を共有クリップボードに置きます\n"
           "  --help              この説明を表示します\n"
           "\n"
           "オプション:\n"
           "  --server ホスト[:ポート]  接続先 (設定の IPAddress と Port の代わり)\n"
           "  --name 名前              自分の名前 (設定の MyName の代わり)\n"
           "  --timeout 秒             サーバーの応答を待つ時間 (既定 " +
           std::to_string(kDefaultWaitSeconds) +
           " 秒)\n"
           "\n"
           "入出力は UTF-8 です。シフトJISで表せない文字を含む名前、所在、文字は送らずに、\n"
           "その文字を示して終わります。\n"
           "\n"
           "終了コード:\n"
           "  0  完了\n"
           "  1  サーバーが要求を断ったか、エラーを返した (内容は標準エラー出力)\n"
           "  2  使い方の誤り、または送れない文字\n"
           "  3  サーバーに接続できなかった (ネットワークのエラー内容は標準エラー出力)\n";
}

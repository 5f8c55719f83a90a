/*
 * Drives a headless Chromium through chromedriver's HTTP interface. Start launches chromedriver on
 * a free loopback port, polls /status until ready, then opens a session whose id every later
 * request puts in its path. All requests go through Call, which returns the body only for status
 * 200 and otherwise records a message in error_. Request bodies are built by hand with JsonQuote,
 * and replies are read with JsonStringField, which scans for one string field rather than parsing
 * the JSON. Start must succeed before any other method, since they use http_ and session_.
 */
#include "webdriver.h"

#include <httplib.h>

#include <thread>

#include "loopback_client.h"

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kChromeDriver = "/usr/bin/chromedriver";

// Encodes a code point in 1 to 4 bytes by its range; for example 0x3042 gives E3 81 82.
void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Each character adds 6 bits to the buffer, and once 8 or more bits are pending the top 8 go out
// as a byte. Decoding stops at the first '=', and any other character, whitespace included, gives
// none. For example "TWE=": T and W give 12 bits and the byte 77 ('M'), E brings 10 pending bits
// and the byte 0x61 ('a'), so the result is "Ma".
std::optional<std::string> DecodeBase64(const std::string& text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace

std::string JsonQuote(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

// Takes the first place the quoted key appears, at any depth, and needs a string value after the
// colon; a number, object or missing key gives none.
std::optional<std::string> JsonStringField(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\"";
    std::size_t at = json.find(quoted);
    if (at == std::string::npos) return std::nullopt;
    at = json.find(':', at + quoted.size());
    if (at == std::string::npos) return std::nullopt;
    at = json.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || json[at] != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = at + 1; i < json.size(); ++i) {
        const char c = json[i];
        // An unescaped quote ends the value; running off the end without one gives none.
        if (c == '"') return out;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= json.size()) return std::nullopt;
        switch (json[i]) {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'u': {
                // Four hex digits must follow the u.
                if (i + 4 >= json.size()) return std::nullopt;
                unsigned code =
                    static_cast<unsigned>(std::stoul(json.substr(i + 1, 4), nullptr, 16));
                i += 4;
                if (code >= 0xD800 && code < 0xDC00 && i + 6 < json.size() && json[i + 1] == '\\' &&
                    json[i + 2] == 'u') {
                    const unsigned low =
                        static_cast<unsigned>(std::stoul(json.substr(i + 3, 4), nullptr, 16));
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                out.push_back(json[i]);
        }
    }
    return std::nullopt;
}

WebDriverSession::WebDriverSession() = default;

// Ends the session only if Start opened one, then stops chromedriver with SIGTERM, waiting at most
// 10 s.
WebDriverSession::~WebDriverSession() {
    if (!session_.empty()) Call("DELETE", "/session/" + session_, "");
    driver_.Stop(SIGTERM, std::chrono::seconds(10));
}

std::optional<std::string> WebDriverSession::Call(const std::string& method,
                                                  const std::string& path,
                                                  const std::string& body) {
    // GET and DELETE send no body; every other method is sent as a POST with a JSON body.
    httplib::Result res = method == "GET" ? http_->Get(path.c_str())
                          : method == "DELETE"
                              ? http_->Delete(path.c_str())
                              : http_->Post(path.c_str(), body, "application/json");
    if (!res) {
        error_ = method + " " + path + ": no reply";
        return std::nullopt;
    }
    // The error keeps the status and the driver's reply body, so a test failure shows the driver's
    // message.
    if (res->status != 200) {
        error_ = method + " " + path + ": " + std::to_string(res->status) + " " + res->body;
        return std::nullopt;
    }
    return res->body;
}

bool WebDriverSession::Start(int width, int height) {
    const int port = FreeLoopbackPort();
    // chromedriver's log and config files go into this session's profile_ folder.
    if (!driver_.Spawn(kChromeDriver, {"--port=" + std::to_string(port)},
                       profile_.File("chromedriver.log"), profile_.File("config"))) {
        error_ = "chromedriver does not start";
        return false;
    }
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    http_->set_connection_timeout(5);
    http_->set_read_timeout(60);
    bool ready = false;
    // Up to 100 polls 100 ms apart, about 10 s; the driver is ready only when the status body
    // contains "ready":true.
    for (int i = 0; i < 100 && !ready; ++i) {
        auto res = http_->Get("/status");
        ready = res && res->status == 200 && res->body.find("\"ready\":true") != std::string::npos;
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ready) {
        error_ = "chromedriver never became ready";
        return false;
    }
    // The user data folder lies inside profile_, so each session has a profile of its own; the
    // window size comes from the arguments.
    const std::string args =
        std::string("[") + "\"--headless\",\"--no-sandbox\",\"--disable-gpu\"," +
        "\"--disable-quic\",\"--no-first-run\"," + "\"--disable-background-networking\"," +
        "\"--disable-component-update\",\"--disable-sync\"," + "\"--disable-dev-shm-usage\"," +
        JsonQuote("--user-data-dir=" + profile_.File("profile")) + "," +
        JsonQuote("--window-size=" + std::to_string(width) + "," + std::to_string(height)) + "]";
    const std::string caps = R"({"capabilities":{"alwaysMatch":{"browserName":"chrome",)"
                             R"("goog:chromeOptions":{"binary":)" +
                             JsonQuote(kChromium) + R"(,"args":)" + args + "}}}}";
    const auto reply = Call("POST", "/session", caps);
    if (!reply) return false;
    const auto id = JsonStringField(*reply, "sessionId");
    if (!id) {
        error_ = "no session: " + *reply;
        return false;
    }
    session_ = *id;
    return true;
}

bool WebDriverSession::Navigate(const std::string& url) {
    return Call("POST", "/session/" + session_ + "/url", "{\"url\":" + JsonQuote(url) + "}")
        .has_value();
}

std::optional<std::string> WebDriverSession::RunScript(const std::string& script) {
    // Only a string "value" is read back, so scripts must return strings; that is why the tests
    // wrap results in String().
    const auto reply = Call("POST", "/session/" + session_ + "/execute/sync",
                            "{\"script\":" + JsonQuote(script) + ",\"args\":[]}");
    if (!reply) return std::nullopt;
    return JsonStringField(*reply, "value");
}

bool WebDriverSession::Type(const std::string& css, const std::string& text) {
    // The element is found by CSS selector, and its reference is then used to send the text as key
    // input.
    const auto found = Call("POST", "/session/" + session_ + "/element",
                            "{\"using\":\"css selector\",\"value\":" + JsonQuote(css) + "}");
    if (!found) return false;
    // The element reference's key is fixed by the WebDriver standard.
    const auto element = JsonStringField(*found, "element-6066-11e4-a52e-4f735466cecf");
    if (!element) return false;
    return Call("POST", "/session/" + session_ + "/element/" + *element + "/value",
                "{\"text\":" + JsonQuote(text) + "}")
        .has_value();
}

bool WebDriverSession::SetWindowSize(int width, int height) {
    // Only width and height are sent, so the window's position is left as it is.
    return Call("POST", "/session/" + session_ + "/window/rect",
                "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                    "}")
        .has_value();
}

bool WebDriverSession::Screenshot(const std::string& path) {
    const auto reply = Call("GET", "/session/" + session_ + "/screenshot", "");
    if (!reply) return false;
    const auto base64 = JsonStringField(*reply, "value");
    if (!base64) return false;
    // The screenshot arrives as base64 text and is decoded to PNG bytes before being written to
    // `path`.
    const auto png = DecodeBase64(*base64);
    return png && WriteWholeFile(path, *png);
}

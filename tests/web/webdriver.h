// A small WebDriver client for chromedriver and Debian's headless Chromium:
// start both, open pages, run scripts, type, take screenshots. Every wait is
// bounded; the driver and the browser end with the object.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "server_process.h"
#include "temp_dir.h"

namespace httplib {
class Client;
}

class WebDriverSession {
public:
    WebDriverSession();
    ~WebDriverSession();

    // Starts chromedriver on a free loopback port and a browser session
    // with a fresh profile; false (with Error()) when either cannot start.
    bool Start(int width, int height);
    bool Navigate(const std::string& url);
    // Runs `script` (a function body) and returns its result, which must be
    // a string; none when the script fails.
    std::optional<std::string> RunScript(const std::string& script);
    // Types `text` into the first element matching `css`.
    bool Type(const std::string& css, const std::string& text);
    bool SetWindowSize(int width, int height);
    // A PNG of the viewport written to `path`.
    bool Screenshot(const std::string& path);
    const std::string& Error() const { return error_; }

private:
    std::optional<std::string> Call(const std::string& method, const std::string& path,
                                    const std::string& body);

    TempDir profile_;
    ServerProcess driver_;
    std::unique_ptr<httplib::Client> http_;
    std::string session_;
    std::string error_;
};

// JSON helpers for the driver's replies and the scripts' arguments.
std::string JsonQuote(const std::string& utf8);
// The string value of `"key": "..."` at the first occurrence of key, decoded.
std::optional<std::string> JsonStringField(const std::string& json, const std::string& key);

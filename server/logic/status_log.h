// Status lines of a server that has no window: each text it would show in
// its status line, written to a stream with a local time stamp.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

class StatusLog {
public:
    explicit StatusLog(std::FILE* out) : out_(out) {}
    // One line "YYYY-MM-DD HH:MM:SS.mmm text". Texts are UTF-8.
    void Write(std::string_view text);

private:
    std::FILE* out_;
    std::mutex mutex_;
};

// The local time stamp of a line.
std::string StatusTimeStamp();

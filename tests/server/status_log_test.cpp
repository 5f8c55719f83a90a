// The headless status log when nobody reads its stream: the queue stops at
// its bound, the oldest lines go, and a line says how many.
#include "status_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

TEST(StatusLogTest, AQueueNobodyReadsDropsTheOldestLinesAndSaysSo) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::FILE* out = ::fdopen(fds[1], "w");
    ASSERT_NE(out, nullptr);
    const std::string filler(200, 'x');
    const int lines = static_cast<int>(4 * kStatusLogQueueBytes / filler.size());
    std::string written;
    std::thread reader;
    {
        StatusLog log(out);
        // The pipe fills at once and the log's writer blocks: everything
        // after that waits in the queue.
        for (int i = 0; i < lines; ++i) log.Write(filler + std::to_string(i));
        log.Write("the last line");
        reader = std::thread([&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
                written.append(buffer, static_cast<std::size_t>(n));
        });
        // The log's destructor writes what is still queued.
    }
    std::fclose(out);  // the reader sees the end
    reader.join();
    ::close(fds[0]);

    EXPECT_NE(written.find("the last line\n"), std::string::npos);
    EXPECT_NE(written.find(" 行を捨てました\n"), std::string::npos);
    EXPECT_LT(written.size(), 3 * kStatusLogQueueBytes);
}

}  // namespace

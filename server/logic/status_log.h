// Status lines of a server that has no window: each text it would show in
// its status line, written to a stream with a local time stamp. When the
// stream is the journal (its device and inode are those JOURNAL_STREAM
// names), the journal stamps each line itself: the lines then carry no time
// stamp of their own but a "<N>" level prefix the journal understands.
//
// A busy server changes its status several times per request, and the
// listener reports those changes while it holds the lock that orders all
// requests. So Write only stamps the line and queues it; a thread of the
// log's own writes the queued lines in batches. When nobody reads the stream
// the queue stops at kStatusLogQueueBytes: the oldest lines are dropped, and
// a line says how many.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Journal levels (syslog priorities).
enum class LogLevel { Error = 3, Notice = 5, Info = 6 };

inline constexpr std::size_t kStatusLogQueueBytes = 1024 * 1024;

class StatusLog {
public:
    explicit StatusLog(std::FILE* out);
    ~StatusLog();  // writes what is still queued
    StatusLog(const StatusLog&) = delete;
    StatusLog& operator=(const StatusLog&) = delete;

    // One line "YYYY-MM-DD HH:MM:SS.mmm text", or "<level>text" into the
    // journal. Texts are UTF-8.
    void Write(std::string_view text, LogLevel level = LogLevel::Info);
    bool ToJournal() const { return m_journal; }

private:
    void Run();

    std::FILE* m_out;
    bool m_journal;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_pending;
    std::size_t m_pendingBytes = 0;
    std::size_t m_dropped = 0;  // lines dropped since the last batch
    bool m_stopping = false;
    std::thread m_writer;
};

// True when `fd` is the stream that `journalStream` ("device:inode", the
// value of JOURNAL_STREAM) names.
bool IsJournalStream(int fd, const char* journalStream);

// The local time stamp of a line.
std::string StatusTimeStamp();

/*
 * Writes status lines through a queue drained by the log's own thread, and checks whether the
 * output stream is the journal so lines carry a level prefix instead of a time stamp. Write
 * formats a line and queues it under the mutex. Run swaps out the whole queue and writes it
 * without holding the lock. The destructor sets m_stopping and joins, and Run returns only once
 * the queue is empty.
 */
#include "status_log.h"

#include <sys/stat.h>

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <ctime>

bool IsJournalStream(int fd, const char* journalStream) {
    if (journalStream == nullptr || fd < 0) return false;
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    char rest = 0;
    // The trailing %c turns any extra character into a third field: "8:1234" converts 2 fields and
    // can match, while "8:1234x" converts 3 and is refused.
    if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &rest) != 2)
        return false;
    struct stat info {};
    return ::fstat(fd, &info) == 0 && static_cast<std::uintmax_t>(info.st_dev) == device &&
           static_cast<std::uintmax_t>(info.st_ino) == inode;
}

std::string StatusTimeStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Milliseconds within the current second, 0 to 999.
    const int millis =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Converting to local time takes a lock inside the C library; most lines
    // of a busy second share their date and time, so each thread keeps the
    // last one it made.
    thread_local std::time_t cachedSeconds = -1;
    thread_local char cached[32];
    if (seconds != cachedSeconds) {
        std::tm local{};
        localtime_r(&seconds, &local);
        std::strftime(cached, sizeof cached, "%Y-%m-%d %H:%M:%S", &local);
        cachedSeconds = seconds;
    }
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%s.%03d", cached, millis);
    return stamp;
}

StatusLog::StatusLog(std::FILE* out)
    : m_out(out),
      m_journal(IsJournalStream(out != nullptr ? fileno(out) : -1, std::getenv("JOURNAL_STREAM"))),
      m_writer([this] { Run(); }) {}

StatusLog::~StatusLog() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

void StatusLog::Write(std::string_view text, LogLevel level) {
    std::string line;
    if (m_journal) {
        // For example, Info gives "<6>text".
        line = "<" + std::to_string(static_cast<int>(level)) + ">";
    } else {
        line = StatusTimeStamp();
        line += ' ';
    }
    line += text;
    line += '\n';
    bool wasEmpty;
    {
        std::lock_guard lock(m_mutex);
        wasEmpty = m_pending.empty();
        m_pendingBytes += line.size();
        m_pending.push_back(std::move(line));
        // Drops from the oldest end but always keeps the newest line, even a line that alone is
        // longer than the limit.
        while (m_pendingBytes > kStatusLogQueueBytes && m_pending.size() > 1) {
            m_pendingBytes -= m_pending.front().size();
            m_pending.pop_front();
            ++m_dropped;
        }
    }
    // Only an empty queue needs a wake. Otherwise the writer has already been woken, or it is
    // still writing and will see the new line when it locks again.
    if (wasEmpty) m_wake.notify_one();
}

void StatusLog::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_pending.empty() || m_stopping; });
        // Returns only when stopping and drained, so lines queued before destruction are still
        // written.
        if (m_pending.empty() && m_stopping) break;
        std::deque<std::string> batch;
        batch.swap(m_pending);
        m_pendingBytes = 0;
        const std::size_t dropped = m_dropped;
        m_dropped = 0;
        // Writes outside the lock, so Write never waits on a slow stream.
        lock.unlock();
        // The note comes before the batch because the dropped lines are older than any line in it.
        if (dropped > 0) {
            const std::string prefix =
                m_journal ? "<" + std::to_string(static_cast<int>(LogLevel::Notice)) + ">"
                          : StatusTimeStamp() + " ";
            const std::string note = prefix + "ログの書き出しが追いつかず、" +
                                     std::to_string(dropped) + " 行を捨てました\n";
            std::fwrite(note.data(), 1, note.size(), m_out);
        }
        for (const std::string& line : batch) std::fwrite(line.data(), 1, line.size(), m_out);
        std::fflush(m_out);
        lock.lock();
    }
}

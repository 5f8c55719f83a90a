// What the server needs to run as a service: the data folder and the
// listening options, readiness told to the service manager, and status
// lines fit for the journal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <vector>

#include "headless_server.h"
#include "notify_socket.h"
#include "service_notify.h"
#include "status_log.h"
#include "temp_dir.h"

namespace {

// Prepends a program name in argv[0]'s place, so each case lists only its options.
CommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "DODarova");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(ServiceOptions, DataDirAndListen) {
    using Action = CommandLine::Action;
    // The working directory, against which a relative --data-dir is expected to be made absolute.
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    struct Case {
        std::vector<const char*> args;
        Action action;
        std::string dataDir;
        bool listen;
    };
    // The data directory may come as a separate argument or after "=", and a relative one becomes
    // absolute. A missing or empty value is an error, and without the option the directory stays
    // empty.
    const Case cases[] = {
        {{"--headless", "--data-dir", "/var/lib/dodarova"},
         Action::Run,
         "/var/lib/dodarova",
         false},
        {{"--data-dir=/srv/board", "--listen"}, Action::Run, "/srv/board", true},
        {{"--data-dir", "board"}, Action::Run, std::string(here) + "/board", false},
        {{"--listen"}, Action::Run, "", true},
        {{"--data-dir"}, Action::Error, "", false},
        {{"--data-dir="}, Action::Error, "", false},
        {{"--data-dir", ""}, Action::Error, "", false},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        // Failure messages name each case by its first argument.
        const std::string what = c.args.empty() ? "" : c.args[0];
        EXPECT_EQ(line.action, c.action) << what;
        // For error cases only the action is checked.
        if (c.action != Action::Run) continue;
        EXPECT_EQ(line.options.programDirectory, c.dataDir) << what;
        EXPECT_EQ(line.listen, c.listen) << what;
    }
}

TEST(ServiceOptions, NotifiesTheServiceManager) {
    TempDir dir;
    // The name starts with "@" and is made unique per process by the pid; the loop tries both this
    // form and a file path.
    const std::string abstractName = "@zv-notify-" + std::to_string(::getpid());
    for (const std::string& name : {dir.File("notify"), abstractName}) {
        // The receiving socket is bound before NOTIFY_SOCKET points at it, so the message has
        // somewhere to arrive.
        NotifySocket manager(name, 5);
        ASSERT_TRUE(manager.Bound()) << name;
        ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
        EXPECT_TRUE(NotifyServiceManager("READY=1\nSTATUS=listening on port 1024")) << name;
        EXPECT_EQ(manager.Receive(), "READY=1\nSTATUS=listening on port 1024") << name;
    }
    // A relative path, a bare "@" and an empty value must all be refused, as must an unset
    // variable below.
    for (const char* name : {"relative", "@", ""}) {
        ::setenv("NOTIFY_SOCKET", name, 1);
        EXPECT_FALSE(NotifyServiceManager("READY=1")) << name;
    }
    ::unsetenv("NOTIFY_SOCKET");
    EXPECT_FALSE(NotifyServiceManager("READY=1"));
}

// Flushes and rewinds, so text written through this same stream is read back from the start.
std::string LinesOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) text += buffer;
    return text;
}

TEST(ServiceOptions, JournalLinesHaveALevelAndNoTimeStamp) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    struct stat info {};
    ASSERT_EQ(::fstat(fileno(file), &info), 0);
    // JOURNAL_STREAM uses the form device:inode. Only the file's own pair may match; the next
    // inode, an empty value, a lone number, an unset value and trailing text must not.
    const std::string self = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    const std::string other = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino + 1);

    const std::string trailing = self + "x";
    const std::pair<const char*, bool> streams[] = {
        {self.c_str(), true}, {other.c_str(), false}, {"", false},
        {"12", false},        {nullptr, false},       {trailing.c_str(), false},
    };
    for (const auto& [value, journal] : streams)
        EXPECT_EQ(IsJournalStream(fileno(file), value), journal) << (value ? value : "(unset)");

    ::setenv("JOURNAL_STREAM", self.c_str(), 1);
    {
        // With JOURNAL_STREAM naming this file, lines get a priority prefix (<6> by default, <3>
        // for errors) and no time stamp. The braces end the log before its lines are read back.
        StatusLog log(file);
        EXPECT_TRUE(log.ToJournal());
        log.Write("待機中");
        log.Write("cannot listen on port 1024", LogLevel::Error);
    }
    EXPECT_EQ(LinesOf(file), "<6>待機中\n<3>cannot listen on port 1024\n");

    std::FILE* plain = std::tmpfile();
    ASSERT_NE(plain, nullptr);
    {
        StatusLog log(plain);  // JOURNAL_STREAM names another file
        EXPECT_FALSE(log.ToJournal());
        log.Write("Ready", LogLevel::Error);
    }
    // Outside the journal a line gets a millisecond time stamp and no level prefix, even for an
    // error.
    EXPECT_TRUE(std::regex_match(LinesOf(plain),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Ready\n)")));
    ::unsetenv("JOURNAL_STREAM");
    std::fclose(plain);
    std::fclose(file);
}

}  // namespace

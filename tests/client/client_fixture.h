// A client core run on an event-loop window, with a view that records what
// the window would show, talking to a ScriptedServer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client_core.h"
#include "message_target.h"
#include "scripted_server.h"

class FakeClipboard : public IClipboard {
public:
    bool Read(ClipboardContent& out) override {
        ++reads;
        if (!readable) return false;
        out = content;
        return true;
    }
    bool Write(const ClipboardContent& written) override {
        ++writes;
        content = written;
        return true;
    }
    ClipboardContent content;
    bool readable = true;
    int reads = 0;
    int writes = 0;
};

class FakeView : public IClientView {
public:
    void SetStatusText(const std::string& text) override {
        std::lock_guard lock(mutex);
        statuses.push_back(text);
    }
    void ShowEveryone(const std::vector<std::string>& names,
                      const std::vector<std::string>& places) override {
        std::lock_guard lock(mutex);
        shownNames = names;
        shownPlaces = places;
        ++showCount;
    }
    bool EveryoneWindowExists() const override { return everyoneExists; }
    void SetEveryoneRootName(const std::string& root) override { rootName = root; }
    IClipboard* Clipboard() override { return &clipboard; }

    std::string LastStatus() {
        std::lock_guard lock(mutex);
        return statuses.empty() ? std::string() : statuses.back();
    }

    std::mutex mutex;
    std::vector<std::string> statuses;
    std::vector<std::string> shownNames, shownPlaces;
    int showCount = 0;
    bool everyoneExists = false;
    std::string rootName;
    FakeClipboard clipboard;
};

class ClientCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.myName = "yamada";
        settings.serverAddress = "127.0.0.1";
        settings.port = server.Port();
        core = std::make_unique<CClientCore>(settings, view, 300,
                                             ::testing::TempDir() + "METAFILE.EMF");
        window = std::make_unique<EventLoopWindow>([this](const WindowMessage& message) {
            const MessageResult result = core->HandleMessage(message);
            if (std::holds_alternative<WM_SOCK_DONE>(message)) ++doneCount;
            return result;
        });
        core->SetTarget(window.get());
    }
    void TearDown() override {
        window->Invoke([this] { core->DetachWindow(); });
        window->Stop();
        core.reset();
    }

    // Runs `task` on the window's thread.
    void OnWindow(const std::function<void()>& task) { window->Invoke(task); }

    // Waits (bounded) for the `count`-th finished exchange.
    bool WaitForDone(int count) {
        for (int i = 0; i < 2000; ++i) {
            if (doneCount.load() >= count) {
                // Let the window run what the last exchange posted.
                OnWindow([] {});
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // One exchange: the server answers with `action` to `code`.
    void Exchange(std::uint32_t code, ScriptedServer::Action action) {
        server.Push(std::move(action));
        const int before = doneCount.load();
        OnWindow([&] { core->QueueRequest(code); });
        ASSERT_TRUE(WaitForDone(before + 1));
    }

    // The requests that reach the server from now until a marker request
    // sent straight through the connector once it is free. The connector runs
    // one exchange at a time and the server reads its connections in order,
    // so a request wrongly started before the marker arrives ahead of it:
    // "nothing was sent" is a result holding the marker alone.
    std::vector<Block> RequestsUpToMarker() {
        const std::size_t before = server.Requests().size();
        const std::string marker = "marker";
        std::string name;
        server.Push(ScriptedServer::ReplyBlock(ANS_VERSION, ST_OK, U32Bytes(300)));
        bool started = false;
        for (int i = 0; i < 1000 && !started; ++i) {
            OnWindow([&] {
                if (core->Connector().IsBusy()) return;
                name = settings.myName;
                settings.myName = marker;
                started = core->Connector().StartExchange(window.get(), server.Port(), "127.0.0.1",
                                                          REQ_VERSION) == 1;
                if (!started) settings.myName = name;
            });
            if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(started);
        const Block markerBlock = BuildRequest(REQ_VERSION, 0, {marker});
        std::vector<Block> since;
        for (int i = 0; i < 1000 && started; ++i) {
            const std::vector<Block> all = server.Requests();
            since.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
            if (std::find(since.begin(), since.end(), markerBlock) != since.end()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(std::find(since.begin(), since.end(), markerBlock) != since.end())
            << "the marker request never arrived";
        // The name goes back once the marker's exchange has ended.
        for (int i = 0; i < 1000 && core->Connector().IsBusy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (started) OnWindow([&] { settings.myName = name; });
        return since;
    }
    // True when nothing but the marker reached the server.
    bool NothingSent() {
        const std::vector<Block> since = RequestsUpToMarker();
        return since.size() == 1;
    }

    ScriptedServer server;
    ClientSettings settings;
    FakeView view;
    std::unique_ptr<CClientCore> core;
    std::unique_ptr<EventLoopWindow> window;
    std::atomic<int> doneCount{0};
};

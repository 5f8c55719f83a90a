// The thread that keeps PERSONS.INI up to date while the server runs (see
// CServerCore::StartPersonsSaving).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "server_core.h"

// Saves PERSONS.INI on its own thread a short delay after each change is signalled. Changed sets
// dirty and wakes Run, which waits out kPersonsSaveDelay, clears dirty and saves with the mutex
// released. The destructor sets stopping and joins, so a change still waiting for its delay is not
// saved by this thread.
struct CServerCore::PersonsSaver {
    PersonsSaver(CServerCore& owner, std::function<void(const std::string&)> report)
        : core(owner), reportFailure(std::move(report)), thread([this] { Run(); }) {}
    ~PersonsSaver() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void Changed() {
        {
            std::lock_guard lock(mutex);
            if (dirty) return;
            dirty = true;
        }
        wake.notify_all();
    }

    void Run() {
        std::unique_lock lock(mutex);
        bool failing = false;
        for (;;) {
            wake.wait(lock, [this] { return dirty || stopping; });
            if (stopping) return;
            // Changes during the delay join this save.
            if (wake.wait_for(lock, kPersonsSaveDelay, [this] { return stopping; })) return;
            // Cleared before the save, so a change arriving during the save starts another round.
            dirty = false;
            lock.unlock();
            const bool saved = core.SavePersonsFile();
            if (!saved && !failing && reportFailure) reportFailure(core.PersonsPath());
            // Only the first failure of a run is reported; a success resets it.
            failing = !saved;
            lock.lock();
        }
    }

    CServerCore& core;
    std::function<void(const std::string&)> reportFailure;
    std::mutex mutex;
    std::condition_variable wake;
    bool dirty = false;
    bool stopping = false;
    std::thread thread;  // last: starts once the rest is ready
};

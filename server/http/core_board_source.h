// The participant table of CServerCore as the web board's source: the copy
// is taken under the lock that every change of the table holds.
#pragma once

#include "board_feed.h"
#include "server_core.h"

class CoreBoardSource : public IBoardSource {
public:
    explicit CoreBoardSource(CServerCore& core) : core_(core) {}
    std::uint64_t Generation() const override { return core_.Generation(); }
    void Copy(BoardCopy& copy) override {
        std::lock_guard lock(core_.m_viewLock);
        copy.names = core_.m_arrNames;
        copy.places = core_.m_arrPlaces;
        copy.rootName = core_.m_rootName;
    }

private:
    CServerCore& core_;
};

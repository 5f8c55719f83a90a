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
        // Assigned in place: the copy's strings keep their buffers.
        const CParticipantTable& table = core_.Table();
        copy.names.resize(table.Size());
        copy.places.resize(table.Size());
        std::size_t i = 0;
        for (const CParticipantTable::Entry& entry : table) {
            copy.names[i] = entry.name;
            copy.places[i] = entry.place;
            ++i;
        }
        copy.rootName = core_.m_rootName;
    }

private:
    CServerCore& core_;
};

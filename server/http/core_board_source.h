// The participant table of CServerCore as the web board's source: the copy
// is taken under the lock that every change of the table holds.
#pragma once

#include "board_feed.h"
#include "server_core.h"

class CoreBoardSource : public IBoardSource {
public:
    explicit CoreBoardSource(CServerCore& core) : m_core(core) {}
    std::uint64_t Generation() const override { return m_core.Generation(); }
    void Copy(BoardCopy& copy) override {
        std::lock_guard lock(m_core.m_viewLock);
        // Assigned in place: the copy's strings keep their buffers.
        const CParticipantTable& table = m_core.Table();
        copy.names.resize(table.Size());
        copy.places.resize(table.Size());
        std::size_t i = 0;
        for (const CParticipantTable::Entry& entry : table) {
            copy.names[i] = entry.name;
            copy.places[i] = entry.place;
            ++i;
        }
        copy.rootName = m_core.m_rootName;
    }

private:
    CServerCore& m_core;
};

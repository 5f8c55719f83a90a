// The server's request handling on arbitrary blocks: each piece of the input
// is one request block, carried out in order against one table, with the
// in-memory tree and list attached as a window would attach its views.
#include "fuzz_support.h"
#include "memory_views.h"
#include "server_core.h"

// A reply starts with three 32-bit fields, and the first one counts the bytes that follow it, so a
// bare 12-byte reply stores 8 there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CServerCore core(ScratchDirectory(), ZV_PROGRAM_VERSION);
    core.m_rootName = kDefaultRootName;
    core.m_strClipPath = ScratchDirectory() + "/CLIPDATA.YKS";
    MemoryTreeView tree;
    MemoryListView list;
    // The low bit of the first input byte decides whether the core also updates the attached
    // in-memory views, so one corpus covers both paths.
    const bool withViews = size > 0 && (data[0] & 1) != 0;
    if (withViews) core.SetViews(&tree, &list, 3);

    for (const auto piece : SplitPieces(data, size)) {
        REQUEST_EXCHANGE exchange;
        // An empty piece arrives as a null request of length zero.
        exchange.hRequest = piece.empty() ? nullptr : piece.data();
        exchange.cbRequest = static_cast<std::uint32_t>(piece.size());
        core.OnServerRequest(exchange);

        if (exchange.hReply) {
            const Block& reply = *exchange.hReply;
            FUZZ_CHECK(reply.size() >= 12 && exchange.cbReply == reply.size());
            FUZZ_CHECK(GetU32(reply.data()) + 4 == reply.size());
            // The answer code is always the request code plus one, and a request flagged
            // REQF_NO_REPLY never gets a reply.
            FUZZ_CHECK(GetU32(reply.data() + 4) == GetU32(piece.data()) + 1);
            FUZZ_CHECK((GetU32(piece.data() + 4) & REQF_NO_REPLY) == 0);
            if (GetU32(reply.data() + 4) == ANS_GET_ALL && GetU32(reply.data() + 8) == ST_OK) {
                // The client reads back exactly the table.
                const auto payload = std::span<const std::uint8_t>(reply).subspan(12);
                const ParticipantList parsed = ParseParticipantList(payload);
                // For a non-empty table, the payload must parse and list every entry's name and
                // place in table order.
                if (!core.Table().Empty()) {
                    FUZZ_CHECK(parsed.kind == ParticipantList::Kind::Parsed);
                    FUZZ_CHECK(parsed.names.size() == core.Table().Size());
                    std::size_t i = 0;
                    for (const CParticipantTable::Entry& entry : core.Table()) {
                        FUZZ_CHECK(i < parsed.names.size() && parsed.names[i] == entry.name &&
                                   parsed.places[i] == entry.place);
                        ++i;
                    }
                }
            }
        }
    }
    // After all pieces, every stored name is non-empty and FindParticipant returns an index no
    // later than the entry's own, so a name stored at positions 1 and 3 may resolve to 1 for both.
    std::size_t i = 0;
    for (const CParticipantTable::Entry& entry : core.Table()) {
        FUZZ_CHECK(!entry.name.empty());
        const int found = core.FindParticipant(entry.name);
        FUZZ_CHECK(found >= 0 && static_cast<std::size_t>(found) <= i);
        FUZZ_CHECK(core.Table().NameAt(i) == entry.name);
        ++i;
    }
    return 0;
}

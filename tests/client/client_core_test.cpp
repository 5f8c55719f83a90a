// The client's exchanges against a scripted server: queueing, replies and
// their status texts, the participant list, the exit-time request.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "client_texts.h"
#include "text_codec.h"

namespace {

// Every string gets a NUL, so an empty string adds a lone NUL; this is how the lists below end in
// two NULs.
std::vector<std::uint8_t> Strings(std::initializer_list<std::string> strings) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& s : strings) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    return bytes;
}

// The first 32-bit word of a block is its code.
std::uint32_t CodeOf(const Block& block) { return GetU32(block.data()); }

}  // namespace

TEST_F(ClientCoreTest, ReplyStatusesShowTheirTextsWhateverTheCode) {
    struct Case {
        std::uint32_t code;
        std::uint32_t status;
        const char* text;
    };
    // Every case sends clip-get but answers with a different reply code, so the status text must
    // depend on the status word alone. For the unknown status 99 the last line stays the byte
    // count, 8 being the bare reply header.
    const Case cases[] = {
        {ANS_GET_ALL, ST_REJECTED, "DODarovaが要求を受け付けませんでした"},
        {ANS_CLIP_PUT, ST_BAD_DATA, "不正なデータを検出しました"},
        {ANS_CLIP_GET, ST_NO_MEMORY, "DODarovaでメモリー取得失敗"},
        {ANS_CLIP_GET, ST_NO_CLIPDATA, "クリップボードデータはありません"},
        {ANS_SET_PLACE, ST_NO_CLIPDATA, "クリップボードデータはありません"},
        {ANS_CLIP_GET, 99, "8 / 8 Bytes"},  // unknown status: the line stays as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Exchange(REQ_CLIP_GET, ScriptedServer::ReplyBlock(c.code, c.status));
        EXPECT_EQ(view.LastStatus(), c.text);
    }
    // The refused set-place reply in the table left m_joined at 0, and no reply wrote the
    // clipboard.
    EXPECT_EQ(core->m_joined, 0);  // a refused set-place reply does not join
    EXPECT_EQ(view.clipboard.writes, 0);
}

TEST_F(ClientCoreTest, JoinSendsNameAndPlaceAndMarksJoined) {
    // The name holds raw non-ASCII bytes including a backslash, and the request must carry them
    // unchanged.
    settings.myName = "\x89\x63\x8b\xc6\x95\x94\\\x8e\x52\x93\x63";  // 営業部\山田
    Exchange(REQ_SET_PLACE, ScriptedServer::ReplyBlock(ANS_SET_PLACE, ST_OK));
    ASSERT_TRUE(server.WaitForRequests(1));
    const Block expected = BuildRequest(REQ_SET_PLACE, 0, {settings.myName, settings.places[0]});
    EXPECT_EQ(server.Requests()[0], expected);
    EXPECT_EQ(core->m_joined, 1);
    const std::vector<std::string> seen = view.statuses;
    // One successful exchange shows the two connection steps, the 8 / 8 byte count of the
    // header-only reply, then Ready.
    EXPECT_EQ(seen, (std::vector<std::string>{"ソケット作成中", "接続中", "8 / 8 Bytes", "Ready"}));
}

TEST_F(ClientCoreTest, JoinWithoutANameSendsNothing) {
    settings.myName.clear();
    CClientCore::JoinResult result{};
    // Join checks the name before queueing, so neither the queue nor the server sees anything.
    OnWindow([&] { result = core->Join(); });
    EXPECT_EQ(result, CClientCore::JoinResult::NoName);
    EXPECT_TRUE(core->m_requestQueue.empty());
    EXPECT_TRUE(NothingSent());
}

// The server answers an empty place with success and changes nothing, so the
// client would show "Ready" while the user is not on the board.
TEST_F(ClientCoreTest, EmptyPlaceIsNeverSent) {
    // places[1] is emptied and the temporary and combination places are cleared, so selections 1,
    // 2 and 3 all resolve to an empty place.
    settings.places = {"p0", ""};
    settings.tempPlace.clear();
    settings.combiPlace.clear();
    for (int sel : {1, 2, 3}) {  // an emptied place, the combination, the temporary place
        CClientCore::JoinResult result{};
        OnWindow([&] {
            core->SetCurrentSelection(sel);
            result = core->Join();
        });
        EXPECT_EQ(result, CClientCore::JoinResult::NoPlace) << sel;
        EXPECT_EQ(view.LastStatus(), kTextEmptyPlace);
    }
    // Queued some other way, the request is not built either.
    OnWindow([&] { core->QueueRequest(REQ_SET_PLACE); });
    // Queued directly, past Join's check, set-place is still neither built nor sent.
    EXPECT_TRUE(NothingSent());
    EXPECT_EQ(core->m_joined, 0);
}

TEST_F(ClientCoreTest, TwoRenamesQueuedBehindAnExchangeKeepTheirNames) {
    Exchange(REQ_SET_PLACE, ScriptedServer::ReplyBlock(ANS_SET_PLACE, ST_OK));
    // Hold keeps the version exchange open while both renames are queued. Each rename must carry
    // the old and new name from the moment it was queued, not the final setting C.
    server.Push(ScriptedServer::Hold());
    server.Push(ScriptedServer::ReplyBlock(ANS_VERSION, ST_OK, U32Bytes(300)));
    server.Push(ScriptedServer::ReplyBlock(ANS_RENAME, ST_OK));
    server.Push(ScriptedServer::ReplyBlock(ANS_RENAME, ST_OK));
    OnWindow([&] { core->CheckVersion(); });
    ASSERT_TRUE(server.WaitForRequests(2));
    OnWindow([&] {
        settings.myName = "B";
        EXPECT_TRUE(core->NameChanged("yamada"));
        settings.myName = "C";
        EXPECT_TRUE(core->NameChanged("B"));
    });
    // Release lets the held exchange answer version 300; the two renames then run in queue order
    // as requests 2 and 3.
    server.Release();
    ASSERT_TRUE(server.WaitForRequests(4));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    using namespace std::string_literals;
    const std::string first = "yamada\0B\0"s, second = "B\0C\0"s;
    auto bytes = [](const std::string& names) {
        std::vector<std::uint8_t> block = U32Bytes(REQ_RENAME);
        const auto flags = U32Bytes(0);
        block.insert(block.end(), flags.begin(), flags.end());
        block.insert(block.end(), names.begin(), names.end());
        return block;
    };
    EXPECT_EQ(requests[2], bytes(first));
    EXPECT_EQ(requests[3], bytes(second));
}

TEST_F(ClientCoreTest, JoinAlsoFetchesEveryoneWhileThatWindowExists) {
    // With the everyone window open, a successful join is followed by a root-name request and then
    // a full-list request, in that order.
    view.everyoneExists = true;
    server.Push(ScriptedServer::ReplyBlock(ANS_SET_PLACE, ST_OK));
    server.Push(ScriptedServer::ReplyBlock(ANS_ROOT_NAME, ST_OK, Strings({"root"})));
    server.Push(ScriptedServer::ReplyBlock(ANS_GET_ALL, ST_OK, Strings({"a", "x", ""})));
    OnWindow([&] { core->Join(); });
    ASSERT_TRUE(WaitForDone(3));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(CodeOf(requests[0]), REQ_SET_PLACE);
    EXPECT_EQ(CodeOf(requests[1]), REQ_ROOT_NAME);
    EXPECT_EQ(CodeOf(requests[2]), REQ_GET_ALL);
    EXPECT_EQ(view.rootName, "root");
    EXPECT_EQ(view.showCount, 1);
}

TEST_F(ClientCoreTest, ParticipantListReplies) {
    // A full list replaces the snapshot and shows it.
    Exchange(REQ_GET_ALL, ScriptedServer::ReplyBlock(ANS_GET_ALL, ST_OK,
                                                     Strings({"a\\b", "p1", "c", "p2", ""})));
    // The list alternates name and place, so the names land at even positions and the places at
    // odd ones.
    EXPECT_EQ(core->m_everyoneNames, (std::vector<std::string>{"a\\b", "c"}));
    EXPECT_EQ(core->m_everyonePlaces, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(view.LastStatus(), "Ready");
    EXPECT_EQ(view.showCount, 1);
    EXPECT_EQ(view.shownNames, core->m_everyoneNames);

    // Empty lists (8 bytes, and the one terminating NUL) keep the snapshot.
    for (const auto& payload : {std::vector<std::uint8_t>{}, Bytes({0})}) {
        // An empty payload and a single NUL both count as an empty list: the no-participants text
        // appears and the earlier snapshot stays.
        Exchange(REQ_GET_ALL, ScriptedServer::ReplyBlock(ANS_GET_ALL, ST_OK, payload));
        EXPECT_EQ(view.LastStatus(), kTextNoParticipants);
        EXPECT_EQ(core->m_everyoneNames.size(), 2u);
    }

    // Not ending in two NULs: ignored without a word.
    Exchange(REQ_GET_ALL,
             ScriptedServer::ReplyBlock(ANS_GET_ALL, ST_OK, Bytes({'a', 0, 'p', 0, 'b'})));
    // 8 header bytes plus 5 payload bytes make 13. A list that does not end in two NULs produces
    // no status of its own, so this count is still the last line.
    EXPECT_EQ(view.LastStatus(), "13 / 13 Bytes");  // unchanged since the reply arrived
    EXPECT_EQ(core->m_everyoneNames.size(), 2u);
    EXPECT_EQ(view.showCount, 1);

    // A last name followed by its NUL and one more NUL only has an empty place.
    Exchange(REQ_GET_ALL,
             ScriptedServer::ReplyBlock(ANS_GET_ALL, ST_OK, Bytes({'a', 0, 'p', 0, 'z', 0, 0})));
    // In a,p,z followed by two NULs, z's own NUL ends the name and the next NUL is an empty place,
    // giving z paired with "".
    EXPECT_EQ(core->m_everyoneNames, (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(core->m_everyonePlaces, (std::vector<std::string>{"p", ""}));
}

// Pairs whose name or place is the 10 MiB string, or whose name is the 100000-level backslash
// path, are dropped whole. A name exactly kMaxNameBytes long is kept, as the only survivor.
TEST_F(ClientCoreTest, HostileListsLeaveOutWhatNoServerOfOursHolds) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "a\\";
    const std::string huge(10 << 20, 'x');
    const std::string longest(kMaxNameBytes, 'n');
    Exchange(REQ_GET_ALL, ScriptedServer::ReplyBlock(ANS_GET_ALL, ST_OK,
                                                     Strings({deep + "leaf", "p", huge, "p", "ok",
                                                              huge, longest, "p", ""})));
    EXPECT_EQ(core->m_everyoneNames, (std::vector<std::string>{longest}));
    EXPECT_EQ(view.LastStatus(), "Ready");

    Exchange(REQ_ROOT_NAME, ScriptedServer::ReplyBlock(ANS_ROOT_NAME, ST_OK, Strings({"org"})));
    // An oversized root name is not taken, so the earlier org remains.
    Exchange(REQ_ROOT_NAME, ScriptedServer::ReplyBlock(ANS_ROOT_NAME, ST_OK, Strings({huge})));
    EXPECT_EQ(core->m_rootName, "org");
}

TEST_F(ClientCoreTest, RootNameIsTakenOnlyWhenItEndsInNul) {
    Exchange(REQ_ROOT_NAME, ScriptedServer::ReplyBlock(ANS_ROOT_NAME, ST_OK, Strings({"org"})));
    EXPECT_EQ(core->m_rootName, "org");
    // Without a closing NUL the reply is ignored: core and view keep org, and the exchange still
    // ends in Ready.
    Exchange(REQ_ROOT_NAME, ScriptedServer::ReplyBlock(ANS_ROOT_NAME, ST_OK, Bytes({'x', 'y'})));
    EXPECT_EQ(core->m_rootName, "org");
    EXPECT_EQ(view.rootName, "org");
    EXPECT_EQ(view.LastStatus(), "Ready");
}

TEST_F(ClientCoreTest, VersionCheck) {
    // SetUp built the core with 300, so 300 matches. 301 and a 2-byte payload, too short for a
    // word, both report a mismatch.
    Exchange(REQ_VERSION, ScriptedServer::ReplyBlock(ANS_VERSION, ST_OK, U32Bytes(300)));
    EXPECT_EQ(view.LastStatus(), kTextVersionOk);
    Exchange(REQ_VERSION, ScriptedServer::ReplyBlock(ANS_VERSION, ST_OK, U32Bytes(301)));
    EXPECT_EQ(view.LastStatus(), kTextVersionMismatch);
    Exchange(REQ_VERSION, ScriptedServer::ReplyBlock(ANS_VERSION, ST_OK, Bytes({44, 1})));
    EXPECT_EQ(view.LastStatus(), kTextVersionMismatch);
}

TEST_F(ClientCoreTest, RefusedConnectionShowsItsText) {
    ScriptedServer* gone = new ScriptedServer;
    settings.port = gone->Port();
    // Deleting the server leaves nothing listening on that port, so the connection is refused.
    delete gone;  // nobody listens there any more
    const int before = doneCount.load();
    OnWindow([&] { core->CheckVersion(); });
    ASSERT_TRUE(WaitForDone(before + 1));
    EXPECT_EQ(view.LastStatus(), "接続拒否");
}

TEST_F(ClientCoreTest, ServerThatNeverAnswersTimesOut) {
    // Shortens the receive wait so that the silent server reaches the timeout text quickly.
    core->Connector().SetReceiveTimeout(300);
    Exchange(REQ_VERSION, ScriptedServer::Silent());
    EXPECT_EQ(view.LastStatus(), "タイムアウト");
}

TEST_F(ClientCoreTest, PortOutsideTheRangeSendsNothing) {
    // 70000 lies outside the 16-bit port range. The check comes before queueing, so the status
    // names the port and nothing is sent.
    settings.port = 70000;
    OnWindow([&] { core->CheckVersion(); });
    EXPECT_EQ(view.LastStatus(), BadPortStatus(70000));
    EXPECT_TRUE(core->m_requestQueue.empty());
    EXPECT_TRUE(NothingSent());
}

// While the held version exchange runs, 21 requests are queued, but the queue keeps 20 and each
// call still returns 0. The server then sees the held request plus 20 more matching queued[0] to
// queued[19] in order, so the 21st is the one lost.
TEST_F(ClientCoreTest, TwentyOneRequestsQueuedWhileBusyLoseTheLast) {
    server.Push(ScriptedServer::Hold());
    OnWindow([&] { core->CheckVersion(); });
    ASSERT_TRUE(server.WaitForRequests(1));

    const std::uint32_t pattern[] = {REQ_VERSION, REQ_ROOT_NAME, REQ_CLIP_GET};
    std::vector<std::uint32_t> queued;
    OnWindow([&] {
        for (int i = 0; i < 21; ++i) {
            queued.push_back(pattern[i % 3]);
            EXPECT_EQ(core->QueueRequest(queued.back()), 0);
        }
        EXPECT_EQ(core->m_requestQueue.size(), 20u);
    });
    server.Release();
    ASSERT_TRUE(WaitForDone(21));
    ASSERT_TRUE(server.WaitForRequests(21));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 21u);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(CodeOf(requests[i]), queued[i - 1]) << i;
    }
}

TEST_F(ClientCoreTest, LeaveIsSentWithoutAwaitingAReply) {
    Exchange(REQ_SET_PLACE, ScriptedServer::ReplyBlock(ANS_SET_PLACE, ST_OK));
    ASSERT_EQ(core->m_joined, 1);
    // Leave goes out with REQF_NO_REPLY and the server just closes. The exchange still ends with
    // m_joined back at 0 and the not-connected status.
    Exchange(REQ_LEAVE, ScriptedServer::Close());
    EXPECT_EQ(core->m_joined, 0);
    EXPECT_EQ(view.LastStatus(), "未接続");
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(server.Requests().back(), BuildRequest(REQ_LEAVE, REQF_NO_REPLY, {"yamada"}));
}

TEST_F(ClientCoreTest, LargeClipboardReplyCountsBytesAndEndsReady) {
    // The payload is a format word, a size word, the UTF-16 text and a 2-byte terminator. The 3000
    // ASCII characters take 6000 bytes, so the payload is 4+4+6000+2 = 6010 and the full count
    // 6018 / 6018 must appear at some point.
    std::string text(3000, 'x');
    const auto utf16 = Utf16leFromUtf8(text);
    std::vector<std::uint8_t> payload = U32Bytes(CF_UNICODETEXT);
    const auto size = U32Bytes(static_cast<std::uint32_t>(utf16.size() + 2));
    payload.insert(payload.end(), size.begin(), size.end());
    payload.insert(payload.end(), utf16.begin(), utf16.end());
    payload.insert(payload.end(), {0, 0});
    Exchange(REQ_CLIP_GET, ScriptedServer::ReplyBlock(ANS_CLIP_GET, ST_OK, payload));
    const std::string total = std::to_string(8 + payload.size());
    bool counted = false;
    for (const std::string& status : view.statuses) {
        if (status == total + " / " + total + " Bytes") counted = true;
    }
    EXPECT_TRUE(counted);
    EXPECT_EQ(view.LastStatus(), "Ready");
    EXPECT_TRUE(view.clipboard.content.hasText);
    EXPECT_EQ(view.clipboard.content.text, text);
}

TEST_F(ClientCoreTest, ClipboardPutCarriesTheCapturedRecords) {
    view.clipboard.content.hasText = true;
    view.clipboard.content.text = "日本語";
    Exchange(REQ_CLIP_PUT, ScriptedServer::ReplyBlock(ANS_CLIP_PUT, ST_OK));
    const Block request = server.Requests().at(0);
    // The payload starts with yamada and its NUL, 7 bytes, so the records begin at offset 7: first
    // the UTF-16 record, then CF_TEXT holding what SjisFromUtf8 returns plus a NUL.
    const BlockReader reader(request);
    const auto payload = reader.Payload();
    ASSERT_EQ(StringAt(payload, 0).value_or(""), "yamada");
    const auto records = ParseClipRecords(payload.subspan(7));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].format, CF_UNICODETEXT);
    EXPECT_EQ(records[1].format, CF_TEXT);
    std::string sjis = *SjisFromUtf8("日本語");
    sjis.push_back('\0');
    EXPECT_EQ(std::string(records[1].data.begin(), records[1].data.end()), sjis);
    EXPECT_EQ(view.LastStatus(), "Ready");
}

// ---- closing ----

class ClientExitTest : public ClientCoreTest {
protected:
    void JoinFirst() {
        // One set-place exchange puts the core in the joined state the exit styles act on.
        Exchange(REQ_SET_PLACE, ScriptedServer::ReplyBlock(ANS_SET_PLACE, ST_OK));
        ASSERT_EQ(core->m_joined, 1);
    }
    // Runs the exit behaviour and waits as the window does.
    bool CloseAndWait() {
        bool waits = false;
        // BeginExit reports whether an exit request was started that the window must wait for.
        OnWindow([&] { waits = core->BeginExit(); });
        if (waits) WaitForTheExit();
        return waits;
    }
    // Waits (bounded) until the exit request has ended.
    void WaitForTheExit() {
        // At most 1000 checks 10 ms apart. On timeout it returns without failing, leaving the
        // caller's assertions to catch it.
        for (int i = 0; i < 1000; ++i) {
            bool pending = true;
            OnWindow([&] { pending = core->ExitPending(); });
            if (!pending) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST_F(ClientExitTest, ExitStylesSendTheirRequest) {
    JoinFirst();
    settings.exitStyle = 2;
    server.Push(ScriptedServer::Close());  // no reply to a no-reply request
    EXPECT_TRUE(CloseAndWait());
    // A no-reply request may end at the client before the server has read it.
    ASSERT_TRUE(server.WaitForRequests(2));
    ASSERT_EQ(server.Requests().size(), 2u);
    // Style 2 sends set-place to the default exit place, flagged REQF_NO_REPLY.
    EXPECT_EQ(server.Requests()[1],
              BuildRequest(REQ_SET_PLACE, REQF_NO_REPLY, {"yamada", DefaultExitPlace()}));
    EXPECT_FALSE(core->ExitPending());
    // Once closing, commands queue nothing.
    OnWindow([&] { core->CheckVersion(); });
    // After the exit request, CheckVersion neither queues nor sends anything.
    EXPECT_TRUE(core->m_requestQueue.empty());
    EXPECT_TRUE(NothingSent());
}

TEST_F(ClientExitTest, LeaveStyleSendsLeave) {
    JoinFirst();
    settings.exitStyle = 1;
    EXPECT_TRUE(CloseAndWait());
    // A no-reply request may end at the client before the server has read it.
    ASSERT_TRUE(server.WaitForRequests(2));
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(CodeOf(server.Requests()[1]), REQ_LEAVE);
    EXPECT_EQ(core->m_joined, 0);
}

TEST_F(ClientExitTest, NothingIsSentWhenNotJoinedOrStyleZero) {
    settings.exitStyle = 2;
    // Not joined, so style 2 sends nothing and BeginExit reports no wait.
    EXPECT_FALSE(CloseAndWait());
    EXPECT_TRUE(NothingSent());
}

TEST_F(ClientExitTest, EmptyExitPlaceIsNotSent) {
    JoinFirst();
    settings.exitStyle = 2;
    settings.exitPlace.clear();
    // An empty exit place is refused with the empty-place status instead of being sent, and no
    // wait begins.
    EXPECT_FALSE(CloseAndWait());
    EXPECT_EQ(view.LastStatus(), kTextEmptyPlace);
    EXPECT_TRUE(NothingSent());
}

TEST_F(ClientExitTest, StyleZeroSendsNothing) {
    JoinFirst();
    settings.exitStyle = 0;
    EXPECT_FALSE(CloseAndWait());
    EXPECT_TRUE(NothingSent());
}

TEST_F(ClientExitTest, ExitRequestFollowsAnExchangeRunningAtClose) {
    JoinFirst();
    settings.exitStyle = 2;
    server.Push(ScriptedServer::Hold());
    server.Push(ScriptedServer::ReplyBlock(ANS_VERSION, ST_OK, U32Bytes(300)));
    OnWindow([&] {
        core->CheckVersion();
        // The close arrives while the version exchange is held and a clip-get waits behind it. The
        // clip-get is dropped, and the exit request becomes the third and last request.
        core->GetClipboard();  // queued behind it: dropped by the close
    });
    ASSERT_TRUE(server.WaitForRequests(2));
    bool waits = false;
    OnWindow([&] { waits = core->BeginExit(); });
    EXPECT_TRUE(waits);
    server.Release();
    WaitForTheExit();
    ASSERT_TRUE(server.WaitForRequests(3));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2],
              BuildRequest(REQ_SET_PLACE, REQF_NO_REPLY, {"yamada", DefaultExitPlace()}));
}

// The connector is free again before its end-of-exchange message is handled,
// so a close may start the exit request while the end of the exchange before
// it is still on its way: that end must neither end the wait nor turn the
// exit request into an ordinary one.
TEST_F(ClientExitTest, AnEarlierExchangesLateEndLeavesTheExitRequestAlone) {
    JoinFirst();
    settings.exitStyle = 2;
    server.Push(ScriptedServer::Close());  // no reply to a no-reply request
    bool waits = false;
    bool pendingAfterLateEnd = false;
    OnWindow([&] {
        waits = core->BeginExit();
        // Delivers by hand the end message of the exchange just before the current one.
        // ExitPending must stay true, and the exit request must still reach the server unchanged.
        const std::uint64_t earlier = core->Connector().LastExchange() - 1;
        core->HandleMessage(WM_SOCK_DONE{REQ_SET_PLACE, earlier});
        pendingAfterLateEnd = core->ExitPending();
    });
    EXPECT_TRUE(waits);
    EXPECT_TRUE(pendingAfterLateEnd);
    WaitForTheExit();
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(server.Requests().at(1),
              BuildRequest(REQ_SET_PLACE, REQF_NO_REPLY, {"yamada", DefaultExitPlace()}));
}

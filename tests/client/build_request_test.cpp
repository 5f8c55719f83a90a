// The bytes of every request the client builds.
#include <gtest/gtest.h>

#include "client_fixture.h"

namespace {

// Builds an expected request: each word laid out as U32Bytes gives it, then the tail bytes
// verbatim. Callers use s literals so the embedded NULs survive.
std::vector<std::uint8_t> Raw(std::initializer_list<std::uint32_t> words, const std::string& tail) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words) {
        const auto b = U32Bytes(w);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

}  // namespace

class BuildRequestTest : public ClientCoreTest {
protected:
    // Builds on the window's thread and, whenever a block was built, checks that the reported size
    // matches its length.
    RequestBuffer Build(std::uint32_t code) {
        RequestBuffer buffer;
        OnWindow([&] { core->BuildRequest(code, buffer); });
        if (buffer.hBlock) {
            EXPECT_EQ(buffer.size, buffer.hBlock->size());
        }
        return buffer;
    }
};

TEST_F(BuildRequestTest, EveryCode) {
    settings.myName = "me";
    settings.places = {"p0", "p1"};
    settings.tempPlace = "tmp";
    settings.combiPlace = "a,b,";
    using namespace std::string_literals;
    struct Case {
        std::uint32_t code;
        std::vector<std::uint8_t> bytes;
        std::uint32_t flags;
    };
    // Each row is the code word, the flags word and the NUL-ended strings. Leave carries 1 in the
    // block's flags and RB_NO_REPLY on the buffer; with no selection made, set-place sends
    // places[0].
    const Case cases[] = {
        {REQ_SET_PLACE, Raw({0, 0}, "me\0p0\0"s), 0},
        {REQ_LEAVE, Raw({2, 1}, "me\0"s), RB_NO_REPLY},
        {REQ_GET_ALL, Raw({4, 0}, "me\0"s), 0},
        {REQ_VERSION, Raw({6, 0}, "me\0"s), 0},
        {REQ_CLIP_PUT, Raw({10, 0}, "me\0"s), 0},  // the clipboard is empty
        {REQ_CLIP_GET, Raw({12, 0}, "me\0"s), 0},
        {REQ_ROOT_NAME, Raw({14, 0}, "me\0"s), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const RequestBuffer buffer = Build(c.code);
        ASSERT_TRUE(buffer.hBlock.has_value());
        EXPECT_EQ(*buffer.hBlock, c.bytes);
        EXPECT_EQ(buffer.flags, c.flags);
    }
    // Codes 16 and 3 build no block at all.
    EXPECT_FALSE(Build(16).hBlock.has_value());
    EXPECT_FALSE(Build(3).hBlock.has_value());
}

TEST_F(BuildRequestTest, SetPlaceFollowsTheSelectionAndTheExit) {
    settings.myName = "me";
    settings.places = {"p0", "p1"};
    settings.tempPlace = "tmp";
    settings.combiPlace = "a,b,";
    settings.exitPlace = "home";
    using namespace std::string_literals;
    const std::pair<int, std::string> cases[] = {
        {1, "me\0p1\0"s}, {2, "me\0a,b,\0"s}, {3, "me\0tmp\0"s}};
    // Selection 1 sends places[1], 2 the combination string unchanged (trailing comma included)
    // and 3 the temporary place.
    for (const auto& [sel, tail] : cases) {
        OnWindow([&] { core->SetCurrentSelection(sel); });
        EXPECT_EQ(*Build(REQ_SET_PLACE).hBlock, Raw({0, 0}, tail)) << sel;
    }
    OnWindow([&] { core->m_exiting = 1; });
    const RequestBuffer exit = Build(REQ_SET_PLACE);
    // While exiting, set-place sends exitPlace with REQF_NO_REPLY in the block's flags word, yet
    // the buffer's own flags stay 0.
    EXPECT_EQ(*exit.hBlock, Raw({0, REQF_NO_REPLY}, "me\0home\0"s));
    EXPECT_EQ(exit.flags, 0u);  // the worker still waits for the server to close
    OnWindow([&] { core->m_exiting = 0; });
}

TEST_F(BuildRequestTest, ClipboardThatCannotBeReadSendsTheNameAlone) {
    settings.myName = "me";
    view.clipboard.content.hasText = true;
    view.clipboard.content.text = "x";
    view.clipboard.readable = false;
    using namespace std::string_literals;
    // An unreadable clipboard still produces a request, holding only the name and no records.
    EXPECT_EQ(*Build(REQ_CLIP_PUT).hBlock, Raw({10, 0}, "me\0"s));
}

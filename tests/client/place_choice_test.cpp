// Choosing places in the list: ordinary, temporary, combination, the place
// list dialog's result and the place-cycling timer.
#include <gtest/gtest.h>

#include "client_fixture.h"

class PlaceChoiceTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        settings.places = {"p0", "p1", "p2"};  // items: p0 p1 p2 combi temp
    }
};

TEST_F(PlaceChoiceTest, NotJoinedKeepsTheChoiceForTheNextJoin) {
    OnWindow([&] {
        EXPECT_EQ(core->ChoosePlace(2), CClientCore::PlaceChoice::NotJoined);
        EXPECT_EQ(core->ChoosePlace(4), CClientCore::PlaceChoice::NotJoined);
        EXPECT_EQ(core->ChoosePlace(1), CClientCore::PlaceChoice::NotJoined);
    });
    EXPECT_TRUE(core->m_requestQueue.empty());
    EXPECT_TRUE(NothingSent());
    Exchange(REQ_SET_PLACE, ScriptedServer::ReplyBlock(ANS_SET_PLACE, ST_OK));
    EXPECT_EQ(server.Requests().back(), BuildRequest(REQ_SET_PLACE, 0, {"yamada", "p1"}));
}

// A cancelled temporary or combination choice goes back to the item whose
// place the server has, whichever kind it is and however it was sent.
TEST_F(PlaceChoiceTest, CancelShowsThePlaceTheServerHas) {
    settings.tempPlace = "tmp";
    OnWindow([&] { core->ChoosePlace(4); });  // not joined: the join sends it
    Exchange(REQ_SET_PLACE, ScriptedServer::ReplyBlock(ANS_SET_PLACE, ST_OK));
    ASSERT_EQ(core->m_joined, 1);
    OnWindow([&] {
        EXPECT_EQ(core->ChoosePlace(3), CClientCore::PlaceChoice::AskCombination);
        EXPECT_EQ(core->CancelSpecialPlace(3), 4);
        EXPECT_EQ(core->CurrentPlaceText(), "tmp");
    });
}

TEST_F(PlaceChoiceTest, WhileJoined) {
    OnWindow([&] {
        core->m_joined = 1;
        EXPECT_EQ(core->ChoosePlace(1), CClientCore::PlaceChoice::Ordinary);
        EXPECT_EQ(core->m_lastSel, 1);
        // Temporary place, cancelled: back to the last accepted place.
        EXPECT_EQ(core->ChoosePlace(4), CClientCore::PlaceChoice::AskTemporary);
        EXPECT_EQ(core->CancelSpecialPlace(4), 1);
        EXPECT_EQ(core->CurrentSelection(), 1);
        // Combination place, accepted.
        EXPECT_EQ(core->ChoosePlace(3), CClientCore::PlaceChoice::AskCombination);
        core->AcceptCombinationPlace(3, "p0,p2,");
        EXPECT_EQ(core->m_lastSel, 3);
        EXPECT_EQ(core->CurrentPlaceText(), "p0,p2,");
        // A special item as the last accepted one is selected again on cancel.
        EXPECT_EQ(core->ChoosePlace(4), CClientCore::PlaceChoice::AskTemporary);
        EXPECT_EQ(core->CancelSpecialPlace(4), 3);
        core->AcceptTemporaryPlace(4, "tmp");
        EXPECT_EQ(settings.tempPlace, "tmp");
        EXPECT_EQ(core->CurrentPlaceText(), "tmp");
    });
}

TEST_F(PlaceChoiceTest, ReplacingThePlacesKeepsOrClampsTheSelection) {
    OnWindow([&] {
        core->SetCurrentSelection(4);  // the temporary place
        EXPECT_EQ(core->ReplacePlaces({"only"}), 2);
        EXPECT_EQ(core->m_lastSel, 2);
        EXPECT_TRUE(core->IsTemporaryIndex(2));
        core->SetCurrentSelection(0);
        EXPECT_EQ(core->ReplacePlaces({"a", "b"}), 0);
    });
}

TEST_F(PlaceChoiceTest, CyclingSkipsTheTemporaryPlace) {
    settings.myName.clear();  // cycling joins; without a name nothing goes out
    std::vector<int> seen;
    OnWindow([&] {
        core->SetCurrentSelection(1);
        for (int i = 0; i < 5; ++i) seen.push_back(core->CycleToNextPlace());
    });
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 1, 2}));
}

// Throws and passes said aloud: the name of each combination against the trick it answers, the
// seeded bomb and pass clips, the plain sounds with the voice off, the speaker's voice, and
// every clip the table can ask for present in the generated skin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/LmResKey.h"
#include "engine/core/LmResourceModule.h"
#include "game/base/ChatTextTables.h"
#include "game/base/GameNotifyHandler.h"
#include "rules/TableUtil.h"
#include "tests/game/TableViewFixture.h"

namespace {

using tabletest::TableViewFixture;

// Hands the table view throw and pass records built as raw bytes and compares the sounds it asks
// for with the expected clip names. Combination makes the cards, ThrowRecord and PassRecord place
// them where the view reads them, and SoundsOf cuts one call's sounds out of the fixture's growing
// list. What is said also depends on shared state: the trick in the store's snapshot, the global
// settings, the seat's record and the seeded random source. A test therefore sets what it depends
// on before the call.
constexpr int kThrower = 1;

// The card id of a value (1 = the 2 .. 13 = the ace, 14 and 15 the jokers) in the first pack.
int CardOf(int value)
{
    // The jokers have ids of their own. The other values lie in order from id 0, so the 2 (value
    // 1) is card 0 and the ace (value 13) is card 12.
    return value == kBigJokerValue ? kBigJokerCard : value == kSmallJokerValue ? kSmallJokerCard : value - 1;
}

// The cards all have the same first value, taken from the three packs in turn: a count of 5 uses
// packs 0, 1, 2, 0, 1, so ids repeat from the fourth card on. A straight made here is therefore no
// real straight; these tests look at the name chosen, not at whether the throw is legal. A count
// of 0 leaves the combination without cards.
CardCombination Combination(uint32_t type, int firstValue, uint32_t value = 0, int count = 1)
{
    CardCombination c = EmptyCombination();
    c.type = type;
    c.value = value;
    c.count = count;
    for (int i = 0; i < count; ++i)
        c.ids[i] = CardOf(firstValue) + (i % 3) * kCardsPerPack;
    return c;
}

// The view reads the record by offset: the seat at 12, the next seat at 20 and the combination
// from 48 on. The combination has to fit in the 272 bytes after that point.
std::vector<uint8_t> ThrowRecord(int seat, const CardCombination& c, int next = -1)
{
    std::vector<uint8_t> record(320, 0);
    gametest::PutWord(record, 12, seat);
    gametest::PutWord(record, 20, next);
    std::memcpy(record.data() + 48, &c, sizeof c);
    return record;
}

// A pass has its seat at offset 8, not at 12 as in a throw, so the two kinds of record cannot
// stand in for each other.
std::vector<uint8_t> PassRecord(int seat)
{
    std::vector<uint8_t> record(64, 0);
    gametest::PutWord(record, 8, seat);
    gametest::PutWord(record, 16, -1);
    return record;
}

// The settings are one global object, so they are put back to their defaults both before and after
// a test. Otherwise a test that turns the voice off would change the sounds of the next one.
class AnnounceTest : public TableViewFixture {
public:
    AnnounceTest()
    {
        GetGameSettings() = GameSettings{};
        GetGameSettings().dialectVoice = 1;
        OpenTrick();
    }
    ~AnnounceTest() override { GetGameSettings() = GameSettings{}; }

    void OpenTrick()
    {
        // Both fields are set because a test may call this after Trick, which leaves a seat and a
        // combination behind in the same snapshot.
        TableSnapshot* snapshot = app.Store().GetSnapshot();
        snapshot->tableSeat = -1;
        ClearCombination(snapshot->tableCombination);
    }
    // A trick of that type lies on the table, thrown by seat 0.
    void Trick(uint32_t type)
    {
        TableSnapshot* snapshot = app.Store().GetSnapshot();
        snapshot->tableSeat = 0;
        snapshot->tableCombination = Combination(type, 5);
    }
    // The sounds one call asked for.
    template <class F>
    std::vector<std::string> SoundsOf(F&& f)
    {
        // Sounds() keeps what earlier calls asked for, so the size before the call marks where
        // this call's own sounds begin.
        const size_t before = Sounds().size();
        f();
        return std::vector<std::string>(Sounds().begin() + long(before), Sounds().end());
    }
    std::vector<std::string> Announce(const CardCombination& c, int seat = kThrower)
    {
        const std::vector<uint8_t> record = ThrowRecord(seat, c);
        // The announcement is called directly, without the table's throw handling, so the trick in
        // the snapshot stays as the test set it and the throw's other sounds are not in the
        // result.
        return SoundsOf([&] { view->AnnounceCombination(record.data()); });
    }
};

using Clips = std::vector<std::string>;

// The number in a clip is the card value plus one: the 2 (value 1) is man_2, the ace (value 13) is
// man_14, and a pair of small jokers (value 14) is 对15. Single jokers have names instead. A 510K
// of value 430 is the mixed one and 432 the one of a single suit. Bombs say their name when they
// open a trick or beat a weaker kind.
TEST_F(AnnounceTest, EachCombinationHasItsName)
{
    struct Case {
        const char* name;
        CardCombination thrown;
        uint32_t previous;  // 0: the trick is open
        Clips said;
    };
    const Case cases[] = {
        {"a single 2", Combination(kGameSingle, 1), 0, {"man_2.ogg"}},
        {"a single ace", Combination(kGameSingle, 13), kGameSingle, {"man_14.ogg"}},
        {"the small joker", Combination(kGameSingle, kSmallJokerValue), 0, {"man_小王.ogg"}},
        {"the big joker", Combination(kGameSingle, kBigJokerValue), kGameSingle, {"man_大王.ogg"}},
        {"a pair of 2s", Combination(kGamePair, 1, 0, 2), 0, {"man_对2.ogg"}},
        {"a pair of small jokers",
         Combination(kGamePair, kSmallJokerValue, 0, 2),
         kGamePair,
         {"man_对15.ogg"}},
        {"a straight", Combination(kGameStraight, 3, 0, 5), 0, {"man_顺子.ogg"}},
        {"a pair run", Combination(kGamePairRun, 3, 0, 6), kGamePairRun, {"man_连对.ogg"}},
        {"510K of mixed suits", Combination(kGame510K, 4, 430, 3), 0, {"man_510K.ogg"}},
        {"510K of one suit", Combination(kGame510K, 4, 432, 3), kGame510K, {"man_正510K.ogg"}},
        {"an open double bomb", Combination(kGameDoubleBomb, 5, 3080506, 6), 0, {"man_双炸.ogg"}},
        {"a double bomb on a group",
         Combination(kGameDoubleBomb, 5, 3080506, 6),
         kGameGroup3,
         {"man_双炸.ogg"}},
        {"an open group of 3", Combination(kGameGroup3, 5, 0, 3), 0, {"man_炮.ogg"}},
        {"a group of 3 on a 510K", Combination(kGameGroup3, 5, 0, 3), kGame510K, {"man_炮.ogg"}},
        {"an open group of 4", Combination(kGameGroup4, 5, 0, 4), 0, {"man_四轮子.ogg"}},
        {"a group of 4 on a group of 3", Combination(kGameGroup4, 5, 0, 4), kGameGroup3, {"man_四轮子.ogg"}},
        {"a group of 5 on jokers below it", Combination(kGameGroup5, 5, 0, 5), kGameJokers2, {"man_巨.ogg"}},
        {"no combination says nothing", Combination(0, 5), 0, {}},
        {"a single without a card says nothing", Combination(kGameSingle, 1, 0, 0), 0, {}},
    };
    for (const Case& c : cases) {
        // The trick has to be reset for an open case too, because the case before it may have left
        // one in the snapshot.
        if (c.previous == 0)
            OpenTrick();
        else
            Trick(c.previous);
        EXPECT_EQ(Announce(c.thrown), c.said) << c.name;
    }
}

// Joker groups say the same clip whether the trick is open, of their own type or a group of 12, so
// no random answer is drawn for them. The big groups share one name when they open or beat a group
// of 4. The counts of 2 and 5 stay fixed while the type changes, which shows that the type picks
// the name.
TEST_F(AnnounceTest, JokerGroupsAndBigGroupsWhateverTheirSize)
{
    const uint32_t jokers[] = {kGameJokers2, kGameJokers3, kGameJokers4, kGameJokers5, kGameJokers6};
    for (uint32_t type : jokers)
        for (uint32_t previous : {0u, type, uint32_t(kGameGroup12)}) {
            previous ? Trick(previous) : OpenTrick();
            EXPECT_EQ(Announce(Combination(type, kSmallJokerValue, 0, 2)), Clips{"man_板成.ogg"})
                << type << " on " << previous;
        }
    const uint32_t groups[] = {kGameGroup5, kGameGroup6,  kGameGroup7,  kGameGroup8,
                               kGameGroup9, kGameGroup10, kGameGroup11, kGameGroup12};
    for (uint32_t type : groups) {
        OpenTrick();
        EXPECT_EQ(Announce(Combination(type, 7, 0, 5)), Clips{"man_巨.ogg"}) << type << " open";
        Trick(kGameGroup4);
        EXPECT_EQ(Announce(Combination(type, 7, 0, 5)), Clips{"man_巨.ogg"}) << type << " on a group of 4";
    }
}

// For the big groups, the same kind is wider than the same type: a group of 12 on a group of 5, a
// 6 on three jokers and a 7 on a group of 12 all draw a bomb clip. A group of 5 on two jokers does
// not; it says its name, as EachCombinationHasItsName expects.
TEST_F(AnnounceTest, AnsweringTheSameKindOfBombDrawsOneOfFourClips)
{
    struct Case {
        uint32_t thrown, previous;
    };
    const Case cases[] = {
        {kGameDoubleBomb, kGameDoubleBomb}, {kGameGroup3, kGameGroup3},  {kGameGroup4, kGameGroup4},
        {kGameGroup5, kGameGroup5},         {kGameGroup12, kGameGroup5}, {kGameGroup6, kGameJokers3},
        {kGameGroup7, kGameGroup12},
    };
    for (const Case& c : cases) {
        std::set<std::string> heard;
        for (uint32_t seed = 1; seed <= 64; ++seed) {
            // The test draws the number itself and then seeds again with the same value, so the
            // view's draw must give the same one. This holds only while the announcement's first
            // draw is RandomBelow(4).
            SeedRandomBelow(seed);
            const std::string want = "man_炸" + std::to_string(RandomBelow(4)) + ".ogg";
            SeedRandomBelow(seed);
            Trick(c.previous);
            const Clips said = Announce(Combination(c.thrown, 9, 0, 4));
            EXPECT_EQ(said, Clips{want}) << c.thrown << " on " << c.previous << ", seed " << seed;
            heard.insert(said.empty() ? "" : said[0]);
        }
        // The 64 seeds together must reach each of the four clips, so a draw stuck on part of the
        // range fails here even if the single comparisons pass.
        EXPECT_EQ(heard, (std::set<std::string>{"man_炸0.ogg", "man_炸1.ogg", "man_炸2.ogg", "man_炸3.ogg"}))
            << c.thrown;
    }
}

TEST_F(AnnounceTest, AThrowIsNamedAgainstTheTrickItBeats)
{
    // Through the table's throw handling: the first group opens, the second answers it.
    SeedRandomBelow(7);
    // The seed's first draw is expected for the second throw. The first throw says a plain name
    // and must not use up a draw, or the answer would come from the next number.
    const std::string answer = "man_炸" + std::to_string(RandomBelow(4)) + ".ogg";
    SeedRandomBelow(7);
    const std::vector<uint8_t> first = ThrowRecord(kThrower, Combination(kGameGroup3, 5, 0, 3), 2);
    const std::vector<uint8_t> second = ThrowRecord(2, Combination(kGameGroup3, 8, 0, 3), 3);
    // The order inside OnCardsThrown is what counts. It has to name a throw before that throw
    // becomes the trick, or the first group would seem to answer itself and draw a bomb clip. It
    // also has to store the throw afterwards, or the second group would seem to open.
    const Clips heard = SoundsOf([&] {
        view->OnCardsThrown(first.data());
        view->OnCardsThrown(second.data());
    });
    // The throw handling may ask for other sounds as well, so just the voice clips are compared,
    // in the order they came.
    Clips voices;
    for (const std::string& s : heard)
        if (s.find(".ogg") != std::string::npos)
            voices.push_back(s);
    EXPECT_EQ(voices, (Clips{"man_炮.ogg", answer}));
}

// Without the voice, singles, pairs, straights and pair runs share the throw sound, and the bomb
// types listed, a 510K among them, share the bomb sound.
TEST_F(AnnounceTest, VoiceOffPlaysTheThrowOrTheBombSound)
{
    GetGameSettings().dialectVoice = 0;
    struct Case {
        uint32_t type;
        const char* sound;
    };
    const Case cases[] = {
        {kGameSingle, "Snd_Throw"},  {kGamePair, "Snd_Throw"},       {kGameStraight, "Snd_Throw"},
        {kGamePairRun, "Snd_Throw"}, {kGameDoubleBomb, "Snd_Bomb4"}, {kGameGroup3, "Snd_Bomb4"},
        {kGame510K, "Snd_Bomb4"},    {kGameJokers2, "Snd_Bomb4"},    {kGameGroup12, "Snd_Bomb4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Announce(Combination(c.type, 5)), Clips{c.sound}) << c.type;
}

// A serverValueA of 0 gives the man's voice, and the nonzero values 1 and -5 both give the
// woman's. Chairs outside 0..3 must stay silent and must not be used as an index. PlayVoice and
// AnnounceCombination are both checked, since both take the chair from the caller.
TEST_F(AnnounceTest, TheSeatsRecordPicksTheVoice)
{
    app.GetSeatRecord(2)->serverValueA = 1;
    app.GetSeatRecord(3)->serverValueA = -5;
    struct Case {
        int chair;
        Clips said;
    };
    const Case cases[] = {
        {0, {"man_顺子.ogg"}}, {2, {"woman_顺子.ogg"}}, {3, {"woman_顺子.ogg"}}, {4, {}}, {-1, {}}, {8, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoundsOf([&] { view->PlayVoice(c.chair, "顺子"); }), c.said) << c.chair;
        EXPECT_EQ(Announce(Combination(kGameStraight, 3, 0, 5), c.chair), c.said) << c.chair;
    }
}

TEST_F(AnnounceTest, APassIsSpokenWithTheDialectElseItsSound)
{
    for (uint32_t seed = 1; seed <= 32; ++seed) {
        SeedRandomBelow(seed);
        const std::string want = "man_过" + std::to_string(RandomBelow(3)) + ".ogg";
        SeedRandomBelow(seed);
        const std::vector<uint8_t> pass = PassRecord(kThrower);
        const Clips heard = SoundsOf([&] { view->OnPlayerPassed(pass.data()); });
        // A pass may ask for more than one sound, so the clip is searched for instead of comparing
        // the whole list. The two ways of announcing a pass exclude each other: with the dialect
        // on, Snd_Pass must be absent, and with it off, no voice clip may be there.
        EXPECT_NE(std::find(heard.begin(), heard.end(), want), heard.end()) << seed;
        EXPECT_EQ(std::find(heard.begin(), heard.end(), "Snd_Pass"), heard.end()) << seed;
    }
    GetGameSettings().dialectVoice = 0;
    const std::vector<uint8_t> pass = PassRecord(kThrower);
    const Clips heard = SoundsOf([&] { view->OnPlayerPassed(pass.data()); });
    EXPECT_NE(std::find(heard.begin(), heard.end(), "Snd_Pass"), heard.end());
    for (const std::string& s : heard)
        EXPECT_EQ(s.find(".ogg"), std::string::npos) << s;
}

TEST_F(AnnounceTest, EveryClipTheTableAsksForIsInTheSkin)
{
    // An assertion, so the test stops here when the skin is not fully loaded; otherwise the
    // resource checks below would fail one by one and hide the cause.
    ASSERT_EQ(loaded, 8) << "the generated skin's packages (" << LM_SKIN_DATA_DIR << ")";
    app.GetSeatRecord(2)->serverValueA = 1;
    std::set<std::string> asked;
    auto keep = [&](const Clips& clips) { asked.insert(clips.begin(), clips.end()); };
    const uint32_t types[] = {
        kGameSingle,  kGamePair,    kGameStraight, kGamePairRun, kGameDoubleBomb, kGameGroup3,  kGameGroup4,
        kGame510K,    kGameJokers2, kGameGroup5,   kGameJokers3, kGameGroup6,     kGameJokers4, kGameGroup7,
        kGameJokers5, kGameGroup8,  kGameJokers6,  kGameGroup9,  kGameGroup10,    kGameGroup11, kGameGroup12};
    // Chair 1 speaks as a man and chair 2 as a woman, through the record set above. Having the
    // type itself as the previous trick brings out the bomb answers, and the strengths 430 and 431
    // bring out both names of the 510K. That makes 2 * 21 * 2 * 15 * 2 * 12 = 30240 announcements,
    // and the set keeps one copy of each name.
    for (int chair : {1, 2})
        for (uint32_t type : types)
            for (uint32_t previous : {0u, type})
                for (int value = 1; value <= kBigJokerValue; ++value)
                    for (uint32_t strength : {430u, 431u})
                        for (uint32_t seed = 1; seed <= 12; ++seed) {
                            SeedRandomBelow(seed);
                            previous ? Trick(previous) : OpenTrick();
                            keep(Announce(Combination(type, value, strength, 2), chair));
                        }
    for (int chair : {1, 2})
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SeedRandomBelow(seed);
            const std::vector<uint8_t> pass = PassRecord(chair);
            keep(SoundsOf([&] { view->OnPlayerPassed(pass.data()); }));
        }
    // The quick phrases come through the notify handler and not through the view. The body is two
    // words, the chair and then the phrase index.
    CGameNotifyHandler handler;
    for (int chair : {1, 2})
        for (int phrase = 0; phrase < kQuickPhraseCount; ++phrase) {
            std::vector<uint8_t> body(8, 0);
            gametest::PutWord(body, 0, chair);
            gametest::PutWord(body, 4, phrase);
            keep(SoundsOf([&] { handler.Deliver(19840342, body.data(), int(body.size())); }));
        }
    // 13 singles and the two jokers, 15 pairs (jokers too), 9 names, 4 bomb answers, 3 passes
    // and the phrases, in both voices.
    int clips = 0;
    for (const std::string& name : asked) {
        const size_t ogg = name.rfind(".ogg");
        if (ogg == std::string::npos)
            continue;
        ++clips;
        // The music module finds a clip by its file title as a sound resource.
        EXPECT_EQ(resources->HasResource(MakeResKey(name.substr(0, ogg) + ".sound")), 1) << name;
    }
    // Apart from the phrases this is 46 clips per voice, 92 in both. The exact count catches a
    // clip that is no longer asked for as well as an unexpected new one, which the resource check
    // alone would let through.
    EXPECT_EQ(clips, 2 * (13 + 2 + 15 + 9 + 4 + 3 + kQuickPhraseCount));
}

}  // namespace

// Replay files: the two recorders' files read back field by field, restoring their blocks into
// the application, and the loader's checks over a table of broken and foreign images.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/LmCompress.h"
#include "engine/core/LmFiles.h"
#include "frame/core/ReplayRecorder108.h"
#include "frame/core/ReplayRecorder172.h"
#include "host/Clock.h"
#include "host/Gbk.h"
#include "host/Paths.h"
#include "tests/frame/core/ReplayTestSupport.h"
#include "tests/support/FakeSteadyClock.h"

namespace {

using replaytest::ImageBuilder;
using replaytest::Record;

// Gives the recorders a constant local time, so file names and header times can be compared
// exactly. The header packs the time as hour * 10000 + minute * 100 + second, which makes 9:05:04
// the number 90504; the day is packed in the same way from year, month and day.
void FixedLocalTime(host::SYSTEMTIME* out)
{
    *out = host::SYSTEMTIME{};
    out->wYear = 2026;
    out->wMonth = 3;
    out->wDay = 7;
    out->wHour = 9;
    out->wMinute = 5;
    out->wSecond = 4;
}

// Sets up an application with a scene, game data and a clock that moves only when a test advances
// it. The recorders find their values in this application, and loading writes back into it, so a
// test can save, wipe the application and load again to see what the file really carries.
class ReplayFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetLocalTimeSource(&FixedLocalTime);
        app.scene = &scene;
        app.data = &data;
        app.StartFields().userId = 1234;
        std::strcpy(app.StartFields().gameName, "pxjt");
        // Chair 2 goes into the saved header, while the match chairs below seat the same user in
        // chair 0. The difference lets the match test show which of the two wins on loading.
        app.SetMyChair(2);
    }
    // The time source belongs to the process, not to the fixture. Without the reset, tests that
    // run later would keep getting the fixed time.
    void TearDown() override { host::SetLocalTimeSource(nullptr); }

    // The file split into its header and its decompressed rest.
    struct Saved {
        std::vector<uint8_t> header;
        std::vector<uint8_t> rest;
        std::vector<uint8_t> file;
    };
    // Splits a saved file the way a loader has to: a plain header of f.headerSize bytes, then one
    // compressed stream. It returns a value, so only EXPECT can be used in it; on failure the
    // parts not yet read stay empty. Callers should therefore check the header size with ASSERT
    // before copying out of it.
    static Saved ReadBack(const std::string& path, const ReplayFormat& f)
    {
        Saved s;
        uint32_t length = 0;
        auto bytes = ReadWholeFile(path, length);
        EXPECT_TRUE(bytes) << path;
        if (!bytes || length < uint32_t(f.headerSize))
            return s;
        s.file.assign(bytes.get(), bytes.get() + length);
        s.header.assign(bytes.get(), bytes.get() + f.headerSize);
        // A zlib stream does not state its decompressed size, so the size is taken from the header
        // word at f.remainderAt. If that word were wrong, the unpacking would fail here and rest
        // would stay empty.
        uint32_t rest = uint32_t(ReplayWordAt(bytes.get(), f.remainderAt));
        auto z = UncompressBuffer(rest, bytes.get() + f.headerSize, length - uint32_t(f.headerSize));
        EXPECT_TRUE(z) << "the rest is one zlib stream of the announced length";
        if (z)
            s.rest.assign(z.get(), z.get() + rest);
        return s;
    }
    // Fills the match head and two chairs with values that differ by field and, for most fields,
    // by chair, so a block written from the wrong field or chair shows up. Call it before
    // WriteTableBlock, which takes its values from here.
    void SeatMatchChairs()
    {
        MatchChairHead& head = app.ChairHead();
        head.roomId = 71;
        head.matchNo = 5;
        head.tableNo = 9;
        head.chairCount = 2;
        // The head is filled by byte offset where the test needs exact positions. The seven words
        // lie at bytes 116 to 140 and hold 100 to 106; the last one is the word that the match
        // test later reads as uploadFlag.
        auto* raw = reinterpret_cast<uint8_t*>(&head);
        for (int i = 0; i < 7; ++i)
            ReplaySetWord(raw, 116 + 4 * i, 100 + i);
        // Fifteen characters and their NUL fill the 16 bytes from 144 to 159 exactly, right up to
        // the text that follows.
        std::memcpy(raw + 144, "fifteen-chars..", 16);
        // These 84 bytes have no NUL at their end, so code that copies them must go by length and
        // not by string end.
        std::memset(raw + 160, 'T', 84);
        for (int c = 0; c < 2; ++c) {
            GameChairRecord* r = app.GetChairRecord(c);
            r->userId = c == 0 ? 1234 : 555;
            std::strcpy(r->nickname, c == 0 ? "me" : "other");
            // Longer than its field in the player block, so the saved copy has to be cut to 15
            // characters and a NUL.
            std::strcpy(r->secondName, "a second name longer than 15");
            r->matchValue = 40 + c;
            r->rank = 3 + c;
            r->score = 900 + c;
            r->silver = 70 + c;
            r->played = 12;
            r->loginWord = 264;
            ReplaySetWord(r->carried100, 0, 100);
        }
        std::strcpy(app.MatchBlock().matchTitle, "spring cup");
    }

    // The application is given pointers to the scene and the data in SetUp. Members are destroyed
    // in reverse order, so with this order it goes away before the objects it points to.
    replaytest::ReplayScene scene;
    frametest::TestGameData data;
    replaytest::ReplayApp app;
    lmtest::FakeSteadyClock clock;
};

TEST_F(ReplayFileTest, MatchRecordingSavesItsHeaderBlocksAndRecordsAndRestoresThem)
{
    app.match = 1;
    SeatMatchChairs();
    CReplayRecorder172 recorder;
    // Recording has to be started first, then the table block is written, and only then come the
    // records. The other tests keep to this order too.
    recorder.BeginRecording();
    recorder.WriteTableBlock();
    const int32_t body[2] = {7, 8};
    // Record times are the milliseconds since recording began: 40 for the first, 40 + 1500 = 1540
    // for the second, and 1600 for the last after another 60.
    clock.AdvanceMs(40);
    EXPECT_TRUE(recorder.AppendRecord(211150, body, 8));
    clock.AdvanceMs(1500);
    EXPECT_TRUE(recorder.AppendRecord(211040, body, 4));
    // A record is a 12-byte head holding time, id and data length, followed by the data. A marked
    // record is handed over complete, so the test builds the head itself and the length of 4 must
    // match the bytes behind it.
    const ReplayRecordHead markedHead{1540, 229500, 4};
    std::vector<uint8_t> marked(12 + 4, 0);
    std::memcpy(marked.data(), &markedHead, 12);
    EXPECT_TRUE(recorder.AppendMarkedRecord(marked.data(), int32_t(marked.size())));
    // The marked record has just been appended, so it ends where the buffer ends and starts 16
    // bytes earlier. This must be computed before the next append moves the end, and before saving
    // clears the buffer.
    const int32_t markedAt = recorder.Buffer().GetSize() - int32_t(marked.size());
    clock.AdvanceMs(60);
    // A null pointer is accepted together with length 0; the record then consists of its 12-byte
    // head alone.
    EXPECT_TRUE(recorder.AppendRecord(211080, nullptr, 0));
    const std::string path = recorder.SaveReplay(1);
    ASSERT_FALSE(path.empty());
    // The name is compared as UTF-8 because the recorder returns it in GBK. It is made of the
    // match title and the local time, with month, day, hour, minute and second written without
    // leading zeros.
    EXPECT_NE(host::GbkToUtf8(path).find(u8"/replays/1234/pxjt/spring cup_2026年3月7日9时5分4秒.qzrep"),
              std::string::npos)
        << host::GbkToUtf8(path);
    EXPECT_EQ(recorder.Buffer().GetSize(), 0) << "the buffer is cleared after saving";

    const Saved s = ReadBack(path, kReplayFormat172);
    // Fatal because the next step copies a whole ReplayHeader172 out of this vector.
    ASSERT_EQ(s.header.size(), 172u);
    ReplayHeader172 h;
    std::memcpy(&h, s.header.data(), sizeof h);
    // Compared by length, so the test does not rely on a NUL behind the five letters.
    EXPECT_EQ(std::string(h.magic, 5), "QzRep");
    EXPECT_STREQ(h.gameCode, "pxjt");
    EXPECT_EQ(h.versionMajor, 3);
    EXPECT_EQ(h.versionMinor, 2);
    // Three calls of AppendRecord count, the marked one does not, although its 16 bytes are part
    // of the stream. The loader finds it through markedOffset instead.
    EXPECT_EQ(h.recordCount, 3) << "the marked record is not counted";
    EXPECT_EQ(h.lastTime, 1600u);
    EXPECT_EQ(h.markedOffset, markedAt);
    EXPECT_EQ(h.remainderLength, int32_t(s.rest.size()));
    EXPECT_EQ(h.userId, 1234);
    EXPECT_EQ(h.chair, 2);
    EXPECT_STREQ(h.matchTitle, "spring cup");
    EXPECT_EQ(h.beginDate, 20260307);
    EXPECT_EQ(h.beginTime, 90504);
    EXPECT_EQ(h.saveDate, 20260307);
    EXPECT_EQ(h.saveTime, 90504);
    EXPECT_EQ(h.matchNo, 5);
    // The table block and two player blocks make 252 + 360 = 612 bytes, and the four records add
    // 20 + 16 + 16 + 12 = 64, which gives 676. The marked record is included in this sum.
    ASSERT_EQ(s.rest.size(), 252u + 2 * 180 + (12 + 8) + (12 + 4) + 16 + 12);
    ReplayTableBlock172 t;
    std::memcpy(&t, s.rest.data(), sizeof t);
    EXPECT_EQ(t.roomId, 71);
    EXPECT_EQ(t.chairCount, 2);
    EXPECT_EQ(t.headWords[0], 100);
    EXPECT_EQ(t.headWords[6], 106);
    EXPECT_EQ(std::string(t.text160, 84), std::string(84, 'T'));
    EXPECT_EQ(std::string(t.text160 + 84, 108), std::string(108, '\0')) << "past the head the text is 0";
    ReplayPlayerBlock172 p;
    // The second player block starts at 252 + 180 = 432. Reading the second one rather than the
    // first also proves the size of a block, since a wrong size would shift all of its fields.
    std::memcpy(&p, s.rest.data() + 252 + 180, sizeof p);
    EXPECT_EQ(p.userId, 555);
    EXPECT_STREQ(p.nickname, "other");
    EXPECT_EQ(std::strlen(p.secondName), 15u);
    EXPECT_EQ(p.matchValue, 41);
    EXPECT_EQ(p.chairWord100, 100);
    EXPECT_EQ(p.chairWord264, 264);
    EXPECT_EQ(p.rank, 4);
    EXPECT_EQ(p.played, 12);

    // Loading it into a cleared application restores the head, the chairs and the seats.
    std::memset(&app.ChairHead(), 0, sizeof(MatchChairHead));
    for (int c = 0; c < 2; ++c)
        std::memset(app.GetChairRecord(c), 0, sizeof(GameChairRecord));
    app.GetChairRecord(1)->experienceSeconds = 77;  // not in the block: kept
    // Set to another user so that 1234 below can only be the id from the header. The own chair is
    // then found by looking for that id among the chair records.
    app.StartFields().userId = 1;
    CReplayRecorder172 player;
    // A second recorder object does the loading, so nothing left over in the first one can help.
    ASSERT_TRUE(player.LoadReplay(s.file.data(), uint32_t(s.file.size())));
    EXPECT_EQ(app.GetMyUserId(), 1234);
    EXPECT_EQ(app.GetMyChair(), 0) << "the own seat follows the chair records";
    EXPECT_EQ(app.ChairHead().tableNo, 9);
    EXPECT_EQ(app.ChairHead().uploadFlag, 106);
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<uint8_t*>(&app.ChairHead()) + 160, std::string(84, 'T').data(), 84), 0);
    EXPECT_EQ(app.GetRoomId(), 71);
    EXPECT_EQ(app.GetTableNo(), 9);
    EXPECT_EQ(app.GetChairRecord(1)->rank, 4);
    EXPECT_EQ(app.GetChairRecord(1)->experienceSeconds, 77);
    EXPECT_STREQ(app.GetSeatRecord(1)->nickname, "other");
    // Chair 1 had 70 + 1 = 71 silver. The seat records were never filled by this test, so loading
    // must have built them from the player blocks.
    EXPECT_EQ(app.GetSeatRecord(1)->silver, 71);
    // A match replay and a table replay announce themselves to the scene by different calls; the
    // table test further down expects the same two counts the other way round.
    EXPECT_EQ(scene.Count("ShowWashoutRound"), 1);
    EXPECT_EQ(scene.Count("NotifyMatchPanel"), 0);
    EXPECT_EQ(player.GetRecordCount(), 3);
    // After loading, the read position stands behind the header and the blocks, so playing starts
    // directly with the first record.
    EXPECT_EQ(player.Buffer().GetOffset(), player.GetFirstRecordOffset());
}

TEST_F(ReplayFileTest, TextsTooLongForTheirFieldsAreCutAtACharacter)
{
    // GBK characters of two bytes each: a cut at the field's last byte would leave half of one.
    app.match = 1;
    SeatMatchChairs();
    // One GBK character in its two bytes. Forty of them make a title of 80 bytes, more than the 31
    // characters the header keeps.
    const std::string wide = "\xB0\xA1";
    std::string title;
    for (int i = 0; i < 40; ++i)
        title += wide;
    std::strcpy(app.MatchBlock().matchTitle, title.c_str());
    GameChairRecord* chair = app.GetChairRecord(0);
    for (int i = 0; i < 16; ++i) {
        std::memcpy(chair->nickname + 2 * i, wide.data(), 2);  // 32 bytes, no NUL
        std::memcpy(chair->secondName + 2 * i, wide.data(), 2);
    }
    CReplayRecorder172 recorder;
    recorder.BeginRecording();
    recorder.WriteTableBlock();
    ReplayHeader172 h;
    // The header and the player block are read from the recorder's memory, so this test needs
    // neither a file nor compression.
    std::memcpy(&h, recorder.GetHeader(), sizeof h);
    ReplayPlayerBlock172 p;
    std::memcpy(&p, recorder.GetPlayerBlock(0), sizeof p);
    struct Case {
        const char* field;
        std::string text;
        size_t characters;
    };
    // The strings take the whole field, including what lies behind the text. The second name shows
    // the rule best: the first test kept 15 single-byte characters there, but here 15 bytes would
    // split the eighth character, so 7 characters in 14 bytes remain.
    const std::vector<Case> cases = {
        {"match title", std::string(h.matchTitle, sizeof h.matchTitle), 31},
        {"nickname", std::string(p.nickname, sizeof p.nickname), 15},
        {"second name", std::string(p.secondName, sizeof p.secondName), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string expected;
        for (size_t i = 0; i < c.characters; ++i)
            expected += wide;
        // Fills up with zeros to the size of the field, so half a character or old bytes left
        // behind the cut make the comparison fail.
        expected.resize(c.text.size(), '\0');
        EXPECT_EQ(c.text, expected);
    }
}

TEST_F(ReplayFileTest, TableRecordingSavesItsBlocksAndRestoresThemThroughTheRoomWords)
{
    app.RoomRecord().roomId = 33;
    // The table block does not store this flag as it is; it comes out as silverRoom being 1.
    app.RoomRecord().roomFlags = kRoomFlagSilver;
    app.RoomRecord().roomOptions = 0x80;
    app.TableRecord().tableNo = 12;
    app.chairs = 4;
    app.StartFields().gameId = 88;
    // The seats differ by user id, 10 to 13, and by score, 0 to 300. Seat 3 alone is called
    // "last", which makes it easy to recognise as the final block.
    for (int c = 0; c < 4; ++c) {
        *app.GetSeatRecord(c) = frametest::Player(10 + c, c, c == 3 ? "last" : "p");
        app.GetSeatRecord(c)->score = 100 * c;
        std::strcpy(app.GetSeatRecord(c)->levelTitle, "title");
    }
    CReplayRecorder108 recorder;
    recorder.BeginRecording();
    recorder.WriteTableBlock();
    const int32_t word = 9;
    clock.AdvanceMs(5);
    recorder.AppendRecord(211028, &word, 4);
    const std::string path = recorder.SaveReplay(1);
    const Saved s = ReadBack(path, kReplayFormat108);
    ASSERT_EQ(s.header.size(), 108u);
    ReplayHeader108 h;
    std::memcpy(&h, s.header.data(), sizeof h);
    // The explicit length of 6 keeps the NUL in the expected text; built from a plain literal, the
    // string would end after five letters.
    EXPECT_EQ(std::string(h.magic, 6), std::string("QzRep\0", 6));
    EXPECT_STREQ(h.gameCode, "pxjt");
    EXPECT_EQ(h.gameId, 88);
    EXPECT_EQ(h.recordCount, 1);
    EXPECT_EQ(h.lastTime, 5u);
    // A recording without a marked record stores -1 here, which can never be a position in the
    // file.
    EXPECT_EQ(h.markedOffset, -1);
    EXPECT_EQ(h.saveDate, 20260307);
    // The blocks take 216 + 4 * 192 = 984 bytes and the single record 12 + 4 = 16, together 1000.
    ASSERT_EQ(s.rest.size(), 216u + 4 * 192 + 16);
    ReplayTableBlock108 t;
    std::memcpy(&t, s.rest.data(), sizeof t);
    EXPECT_EQ(t.roomId, 33);
    EXPECT_EQ(t.tableNo, 12);
    EXPECT_EQ(t.chairCount, 4);
    EXPECT_EQ(t.silverRoom, 1);
    EXPECT_EQ(t.roomOptions, 0x80u);
    PlayerInfoShortRecord p;
    // The fourth player block starts at 216 + 3 * 192 = 792.
    std::memcpy(&p, s.rest.data() + 216 + 3 * 192, sizeof p);
    EXPECT_EQ(p.userId, 13);
    EXPECT_STREQ(p.nickname, "last");
    EXPECT_EQ(p.score, 300);
    EXPECT_STREQ(p.levelTitle, "title");

    // The room words, the table number and the seats are wiped first, so the values checked after
    // loading must stem from the file.
    app.RoomRecord() = GameRoomRecord{};
    app.TableRecord().tableNo = 0;
    for (int c = 0; c < 4; ++c)
        std::memset(app.GetSeatRecord(c), 0, sizeof(GamePlayerRecord));
    CReplayRecorder108 player;
    ASSERT_TRUE(player.LoadReplay(s.file.data(), uint32_t(s.file.size())));
    EXPECT_EQ(app.GetRoomId(), 33);
    EXPECT_EQ(app.GetTableNo(), 12);
    EXPECT_EQ(app.GetRoomOptions(), 0x80u);
    EXPECT_EQ(app.GetTablePlayerCount(), 4);
    EXPECT_STREQ(app.GetSeatRecord(3)->nickname, "last");
    EXPECT_EQ(app.GetSeatRecord(3)->score, 300);
    EXPECT_STREQ(app.GetSeatRecord(3)->levelTitle, "title");
    EXPECT_EQ(scene.Count("NotifyMatchPanel"), 1);
    EXPECT_EQ(scene.Count("ShowWashoutRound"), 0);
}

TEST_F(ReplayFileTest, AnEmptyRecordingSavesCountAndLastTimeZeroAndLoads)
{
    CReplayRecorder108 recorder;
    recorder.BeginRecording();
    recorder.WriteTableBlock();
    const Saved s = ReadBack(recorder.SaveReplay(1), kReplayFormat108);
    ASSERT_EQ(s.header.size(), 108u);
    // Bytes 52 and 56 of the 108-byte header hold the record count and the last time. Both have to
    // be 0 when nothing was appended.
    EXPECT_EQ(ReplayWordAt(s.header.data(), 52), 0);
    EXPECT_EQ(ReplayWordAt(s.header.data(), 56), 0);
    CReplayRecorder108 player;
    ASSERT_TRUE(player.LoadReplay(s.file.data(), uint32_t(s.file.size())));
    uint32_t next = 0;
    // With no record to play, the first step already says there is nothing more, and the sink
    // receives no notification.
    EXPECT_FALSE(player.StepReplay(&next));
    EXPECT_TRUE(app.sink.delivered.empty());
}

TEST_F(ReplayFileTest, ASecondMarkedRecordLeavesTheFirstInTheSequenceAndLosesNoRecord)
{
    CReplayRecorder108 recorder;
    recorder.BeginRecording();
    recorder.WriteTableBlock();
    // Builds a complete marked record of 16 bytes. The word in its data tells the two marked
    // records apart when they are played.
    auto marked = [](int32_t word) {
        std::vector<uint8_t> r(12 + 4, 0);
        const ReplayRecordHead head{0, 229500, 4};
        std::memcpy(r.data(), &head, 12);
        std::memcpy(r.data() + 12, &word, 4);
        return r;
    };
    const int32_t words[3] = {1, 2, 3};
    recorder.AppendRecord(211028, &words[0], 4);
    const std::vector<uint8_t> first = marked(98);
    ASSERT_TRUE(recorder.AppendMarkedRecord(first.data(), int32_t(first.size())));
    recorder.AppendRecord(211040, &words[1], 4);
    const std::vector<uint8_t> second = marked(99);
    ASSERT_TRUE(recorder.AppendMarkedRecord(second.data(), int32_t(second.size())));
    recorder.AppendRecord(211080, &words[2], 4);
    // The header has room for one marked position only, so the second marked record takes it over.
    // The first must then be treated like an ordinary record; otherwise playback would skip it or
    // stop one record too early.
    const Saved s = ReadBack(recorder.SaveReplay(1), kReplayFormat108);

    CReplayRecorder108 player;
    ASSERT_TRUE(player.LoadReplay(s.file.data(), uint32_t(s.file.size())));
    uint32_t next = 0;
    // Each call plays what is due, so the loop needs no body. It ends when StepReplay returns
    // false.
    while (player.StepReplay(&next)) {
    }
    EXPECT_EQ(app.sink.Words(), (std::vector<int32_t>{1, 98, 2, 99, 3}))
        << "the first marked record plays in its place, the second after the round start, the last "
           "record is still reached";
}

TEST_F(ReplayFileTest, NothingIsAppendedOutsideARecordingOrPastTheLimit)
{
    CReplayRecorder108 recorder;
    const int32_t word = 1;
    EXPECT_FALSE(recorder.AppendRecord(211028, &word, 4)) << "not recording";
    EXPECT_EQ(recorder.SaveReplay(1), "") << "nothing to save";
    recorder.BeginRecording();
    recorder.WriteTableBlock();
    // Taken before the refused calls, so the final size check also proves that they left no bytes
    // behind.
    const int32_t before = recorder.Buffer().GetSize();
    EXPECT_FALSE(recorder.AppendRecord(211028, nullptr, 4)) << "no data for a length";
    EXPECT_FALSE(recorder.AppendRecord(211028, &word, -1));
    // One block of 8 MiB fits. A second one would bring the buffer to 16 MiB plus the heads and
    // blocks, which is over the limit.
    const std::vector<uint8_t> big(8 * 1024 * 1024, 0);
    EXPECT_TRUE(recorder.AppendRecord(211028, big.data(), int32_t(big.size())));
    EXPECT_FALSE(recorder.AppendRecord(211028, big.data(), int32_t(big.size()))) << "16 MiB reached";
    // These four bytes would still fit, so the refusal shows that going over the limit ends the
    // recording and does not merely reject the large record.
    EXPECT_FALSE(recorder.AppendRecord(211028, &word, 4)) << "the recording stopped there";
    EXPECT_EQ(recorder.GetRecordCount(), 1);
    EXPECT_EQ(recorder.Buffer().GetSize(), before + 12 + int32_t(big.size()));
    std::vector<uint8_t> notWhole(12 + 4, 0);
    // The word at byte 8 of the head is the data length. It says 9 while the 16 bytes passed leave
    // only 4 for the data.
    ReplaySetWord(notWhole.data(), 8, 9);
    // Recording is started again because the limit had ended it. Without this the next call would
    // be refused for not recording, and the length check would not be tested.
    recorder.BeginRecording();
    EXPECT_FALSE(recorder.AppendMarkedRecord(notWhole.data(), 16)) << "its head announces 9 bytes, 4 follow";
}

// ---- the loader's checks ---------------------------------------------------------------------
struct LoadCase {
    const char* name;
    const ReplayFormat* loader;
    std::function<void(ImageBuilder&)> build;
    std::function<void(std::vector<uint8_t>&)> breakFile;  // after building, may be null
    ReplayCheck expected;
    bool warned;
};

// Four records, each given as time, id and one word of data. The record counts used in the cases
// below are chosen against this number.
std::vector<Record> SomeRecords()
{
    return {{0, 211028, 1}, {0, 211040, 2}, {30000, 223100, 3}, {30010, 211080, 4}};
}

TEST_F(ReplayFileTest, LoaderAcceptsWarnsOrRefusesEachImage)
{
    const ReplayFormat* m = &kReplayFormat172;
    const ReplayFormat* t = &kReplayFormat108;
    auto none = [](ImageBuilder&) {};
    // The cases sit on both sides of each limit: 0 and 8 chairs pass while -1 and 9 do not, and a
    // count of 2 passes with four records present while 5 does not. A different version is
    // accepted and only flagged, whereas another game code or the other layout gives kOtherGame.
    const std::vector<LoadCase> cases = {
        {"table replay", t, none, nullptr, ReplayCheck::kOk, false},
        {"match replay", m, none, nullptr, ReplayCheck::kOk, false},
        {"no records", t, [](ImageBuilder& b) { b.records.clear(); }, nullptr, ReplayCheck::kOk, false},
        {"no chairs", m, [](ImageBuilder& b) { b.chairs = 0; }, nullptr, ReplayCheck::kOk, false},
        {"eight chairs", m, [](ImageBuilder& b) { b.chairs = 8; }, nullptr, ReplayCheck::kOk, false},
        {"other minor version", t, [](ImageBuilder& b) { b.minor = 9; }, nullptr, ReplayCheck::kOk, true},
        {"other major version", m, [](ImageBuilder& b) { b.major = 1; }, nullptr, ReplayCheck::kOk, true},
        {"a marked record", t,
         [](ImageBuilder& b) {
             // Marks the second record. A marked record is not counted, so three of the four
             // remain for the count.
             b.marked = b.RecordAt(1);
             b.count = 3;
         },
         nullptr, ReplayCheck::kOk, false},
        {"fewer counted than present", t, [](ImageBuilder& b) { b.count = 2; }, nullptr, ReplayCheck::kOk,
         false},
        {"another game", t, [](ImageBuilder& b) { b.gameCode = "zjh"; }, nullptr, ReplayCheck::kOtherGame,
         false},
        {"a table replay in the match loader", m, none, nullptr, ReplayCheck::kOtherGame, false},
        {"a match replay in the table loader", t, none, nullptr, ReplayCheck::kOtherGame, false},
        {"no magic", t, none, [](std::vector<uint8_t>& f) { f[0] = 'X'; }, ReplayCheck::kDamaged, false},
        {"header cut short", m, none, [](std::vector<uint8_t>& f) { f.resize(100); }, ReplayCheck::kDamaged,
         false},
        {"zlib cut short", t, none, [](std::vector<uint8_t>& f) { f.resize(f.size() - 5); },
         ReplayCheck::kDamaged, false},
        {"zlib stream damaged", t, none, [](std::vector<uint8_t>& f) { f.back() ^= 0x55; },
         ReplayCheck::kDamaged, false},
        {"remainder zero", t, [](ImageBuilder& b) { b.remainderOverride = 0; },
         [](std::vector<uint8_t>& f) { ReplaySetWord(f.data(), 64, 0); }, ReplayCheck::kDamaged, false},
        {"remainder negative", m, [](ImageBuilder& b) { b.remainderOverride = -5; }, nullptr,
         ReplayCheck::kDamaged, false},
        {"remainder above 16 MiB", t, [](ImageBuilder& b) { b.remainderOverride = 16 * 1024 * 1024 + 1; },
         nullptr, ReplayCheck::kDamaged, false},
        {"remainder longer than the stream", m, [](ImageBuilder& b) { b.remainderOverride = 2000; }, nullptr,
         ReplayCheck::kDamaged, false},
        {"nine chairs", m, [](ImageBuilder& b) { b.chairs = 9; }, nullptr, ReplayCheck::kDamaged, false},
        {"negative chairs", t, [](ImageBuilder& b) { b.chairs = -1; }, nullptr, ReplayCheck::kDamaged, false},
        {"more counted than present", m, [](ImageBuilder& b) { b.count = 5; }, nullptr, ReplayCheck::kDamaged,
         false},
        {"negative count", t, [](ImageBuilder& b) { b.count = -2; }, nullptr, ReplayCheck::kDamaged, false},
        {"marked inside a record", t, [](ImageBuilder& b) { b.marked = b.RecordAt(1) + 4; }, nullptr,
         ReplayCheck::kDamaged, false},
        {"marked past the end", m, [](ImageBuilder& b) { b.marked = 1 << 30; }, nullptr,
         ReplayCheck::kDamaged, false},
        {"marked most negative", m, [](ImageBuilder& b) { b.marked = INT_MIN; }, nullptr,
         ReplayCheck::kDamaged, false},
        {"marked in the header", t, [](ImageBuilder& b) { b.marked = 60; }, nullptr, ReplayCheck::kDamaged,
         false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Images meant for the other loader are built with the other layout.
        const std::string name = c.name;
        // The wording of the case name decides which layout is built. Renaming one of the two
        // crossed cases would build it in the loader's own layout, and the expected refusal would
        // not come.
        const bool crossed = name.find("replay in the") != std::string::npos;
        ImageBuilder b(crossed ? (c.loader == m ? *t : *m) : *c.loader);
        // Set before build runs, because the cases may clear the records or ask for the position
        // of one.
        b.records = SomeRecords();
        c.build(b);
        std::vector<uint8_t> file = b.File();
        if (c.breakFile)
            c.breakFile(file);
        // The code "pxjt" and version 3, 2 stand for the running game, against which the header is
        // compared.
        const ReplayImage image = CheckReplayImage(*c.loader, file.data(), file.size(), "pxjt", 3, 2);
        EXPECT_EQ(image.result, c.expected) << image.reason;
        EXPECT_EQ(image.versionDiffers, c.warned);
        // A reason is given exactly when the image is refused. An accepted image with another
        // version has none; it is told apart by versionDiffers alone.
        EXPECT_EQ(image.reason.empty(), c.expected == ReplayCheck::kOk);
    }
}

TEST_F(ReplayFileTest, ARecordWhoseDataRunsPastTheEndIsRefused)
{
    ImageBuilder b(kReplayFormat108);
    b.records = SomeRecords();
    // The stream is altered before it is compressed, so the zlib data itself is valid. The refusal
    // must then come from walking the records and not from unpacking.
    std::vector<uint8_t> rest = b.Remainder();
    // The last record takes 16 bytes, so its head starts at size - 16 and the length word lies 8
    // bytes further on.
    ReplaySetWord(rest.data(), int32_t(rest.size()) - 16 + 8, 5);  // the last record announces 5, 4 follow
    std::vector<uint8_t> file = b.Header();
    // The word at byte 64 is the length of the remainder. It has to match the hand-made stream, or
    // the image would be refused for that reason already.
    ReplaySetWord(file.data(), 64, int32_t(rest.size()));
    uint32_t packed = 0;
    auto z = CompressBuffer(packed, rest.data(), uint32_t(rest.size()));
    file.insert(file.end(), z.get(), z.get() + packed);
    EXPECT_EQ(CheckReplayImage(kReplayFormat108, file.data(), file.size(), "pxjt", 3, 2).result,
              ReplayCheck::kDamaged);
    // Taking 10 bytes away leaves 6 of the last record, which is less than the 12 bytes of a head.
    rest.resize(rest.size() - 10);  // and a head cut in two
    ReplaySetWord(file.data(), 64, int32_t(rest.size()));
    // Drops the first compressed stream and keeps only the header, so that the new stream can be
    // attached behind it.
    file.resize(108);
    z = CompressBuffer(packed, rest.data(), uint32_t(rest.size()));
    file.insert(file.end(), z.get(), z.get() + packed);
    EXPECT_EQ(CheckReplayImage(kReplayFormat108, file.data(), file.size(), "pxjt", 3, 2).result,
              ReplayCheck::kDamaged);
}

TEST_F(ReplayFileTest, ARefusedLoadLeavesTheBufferEmptyWithItsMessage)
{
    // The loader and the layout are given separately, so a file of one kind can be offered to the
    // panel of the other kind.
    struct Case {
        const char* name;
        const ReplayFormat* loader;
        const ReplayFormat* layout;
        std::string code;
        bool truncate;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"other game", &kReplayFormat108, &kReplayFormat108, "zjh", false,
         u8"游戏类型不符，请选择本游戏的Replay"},
        {"match replay, table loader", &kReplayFormat108, &kReplayFormat172, "pxjt", false,
         u8"游戏类型不符，请选择本游戏的Replay"},
        {"table replay, match loader", &kReplayFormat172, &kReplayFormat108, "pxjt", false,
         u8"游戏类型不符，请选择本游戏的Replay"},
        {"damaged", &kReplayFormat172, &kReplayFormat172, "pxjt", true, u8"录像文件已损坏"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene is shared by all cases, and each case must end with exactly one message.
        scene.messages.clear();
        ImageBuilder good(*c.loader);
        good.records = SomeRecords();
        const std::vector<uint8_t> goodFile = good.File();
        ImageBuilder b(*c.layout);
        b.gameCode = c.code;
        b.records = SomeRecords();
        std::vector<uint8_t> file = b.File();
        // Only the end of the compressed stream is cut off; the header stays whole, so the game
        // still matches and the damage is what gets reported.
        if (c.truncate)
            file.resize(file.size() - 3);
        std::unique_ptr<CReplayPanel> panel;
        if (c.loader == &kReplayFormat172)
            panel = std::make_unique<CReplayRecorder172>();
        else
            panel = std::make_unique<CReplayRecorder108>();
        // A valid replay is loaded first so that the buffer is not empty. Only then does the size
        // of 0 after the refused file show that the old content was removed.
        ASSERT_TRUE(panel->LoadReplay(goodFile.data(), uint32_t(goodFile.size())));
        // The valid load has set the user id from its header. It is changed here so that a refused
        // file writing to the application would be noticed.
        app.StartFields().userId = 1;
        EXPECT_FALSE(panel->LoadReplay(file.data(), uint32_t(file.size())));
        EXPECT_EQ(panel->Buffer().GetSize(), 0);
        EXPECT_EQ(app.GetMyUserId(), 1) << "a refused file changes no seat";
        ASSERT_EQ(scene.messages.size(), 1u);
        // The message is held in GBK and is converted for comparison with the UTF-8 text.
        EXPECT_EQ(host::GbkToUtf8(scene.messages[0].text), c.message);
        EXPECT_EQ(scene.messages[0].count, 10);
        EXPECT_EQ(scene.messages[0].style, 0);
    }
}

TEST_F(ReplayFileTest, AnotherVersionIsLoadedAfterAWarning)
{
    ImageBuilder b(kReplayFormat172);
    // Both version numbers differ from the running 3, 2, and the message has to name the running
    // version first and the file's version second.
    b.major = 2;
    b.minor = 7;
    b.records = SomeRecords();
    const std::vector<uint8_t> file = b.File();
    CReplayRecorder172 panel;
    // The difference only adds a message: loading still succeeds, and the four records are
    // available afterwards.
    ASSERT_TRUE(panel.LoadReplay(file.data(), uint32_t(file.size())));
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_EQ(host::GbkToUtf8(scene.messages[0].text),
              u8"当前游戏版本:3,2，录像版本:2,7,可能出现无法预料的观看错误!");
    EXPECT_EQ(panel.GetRecordCount(), 4);
}

}  // namespace

/*
 * Drives a GameCore through its public calls with fake modules and checks return codes, call
 * order, queues and the fallback log. A test loads fakes under chosen ids, sends or posts
 * messages, moves the clock past a module's interval and calls Tick, then reads the journal and
 * the fakes' counters. Clock and journal belong to the fixture, so they outlive the core declared
 * in a test body and still record what its destructor does. LoadModule takes the fake over, so a
 * pointer from Make is good only until the core deletes the module.
 */
#include "engine/core/GameCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/LmLog.h"
#include "host/Flash.h"
#include "host/MessageBox.h"
#include "host/Paths.h"
#include "tests/support/FakeModule.h"

namespace {

using lmtest::FakeModule;
using lmtest::FakeSteadyClock;
using lmtest::Journal;

// Reports no failure of its own, so a log that was never created and an empty one look the same to
// the tests that compare with an empty string.
std::string ReadText(const std::string& path)
{
    std::string text;
    host::ReadWholeFile(path, &text);
    return text;
}

std::string ErrorLog()
{
    return ReadText(GetGameLogPath());
}

// For notices whose p1 is the address of a module id, such as those of a refused load or a failing
// run. The queue limit notice has the id itself in p1 and must not be read through here.
int32_t PointedId(intptr_t p1)
{
    return *reinterpret_cast<const int32_t*>(p1);
}

// Catches every message box of a test.
class BoxCatcher {
public:
    // Holds its own copies of the strings, so a test can look at a box long after the call that
    // showed it has returned.
    struct Box {
        host::HWND owner;
        std::string text, caption;
        host::UINT type;
    };
    BoxCatcher()
    {
        // The hook keeps a pointer to this object, so the catcher has to stay in place until its
        // destructor puts the previous hook back. The tests declare it before the core, which
        // keeps it active while the core is destroyed.
        previous_ = host::SetMessageBoxHook(
            [this](host::HWND owner, const std::string& text, const std::string& caption, host::UINT type) {
                // Recorded before onBox runs, because that callback may call back into the core
                // while the box counts as open. Answering IDOK ends the box without a user.
                boxes.push_back({owner, text, caption, type});
                if (onBox)
                    onBox();
                return host::IDOK;
            });
    }
    ~BoxCatcher() { host::SetMessageBoxHook(previous_); }
    std::vector<Box> boxes;
    std::function<void()> onBox;

private:
    host::MessageBoxHook previous_;
};

class GameCoreTest : public testing::Test {
protected:
    // The caller never deletes the result: LoadModule deletes a refused module too, unless it is
    // the very one already loaded.
    FakeModule* Make(int32_t id, const std::string& name) { return new FakeModule(id, name, &journal); }
    // A module with the error sink's id that answers every notice, so its arrival can be seen.
    FakeModule* LoadSink(GameCore& core)
    {
        // The load itself writes an init entry, so tests that compare the whole journal clear it
        // after this call.
        FakeModule* sink = Make(kLmErrorSinkId, "Sink");
        EXPECT_EQ(core.LoadModule(sink, true, false), LUMETRA_RETURN_OK);
        return sink;
    }

    // Time stands still until a test calls AdvanceMs, so intervals can be checked to the
    // millisecond.
    FakeSteadyClock clock;
    Journal journal;
};

// ---- loading and unloading -------------------------------------------------------------------

TEST_F(GameCoreTest, LoadAndUnloadAnswerEveryReturnCode)
{
    GameCore core;
    FakeModule* a = Make(1001, "A");
    EXPECT_EQ(core.LoadModule(a, true, true), LUMETRA_RETURN_OK);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->GetCore(), &core);
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_TRUE(a->IsProtected());
    EXPECT_EQ(a->GetFlags(),
              kLmModuleConstructed | kLmModuleInitialised | kLmModuleEnabled | kLmModuleProtected);

    // The id is already taken, so the refusal comes before Init. The core deletes the twin inside
    // this call, and nothing may use it afterwards.
    EXPECT_EQ(core.LoadModule(Make(1001, "Twin"), true, false), LUMETRA_RETURN_MODULE_CRASH);
    EXPECT_EQ(core.GetModule(1001), a) << "the first one stays";

    FakeModule* broken = Make(1002, "Broken");
    // An Init result of 0 means failure. The module is deleted before LoadModule returns, so the
    // pointer is dead from there on.
    broken->initResult = 0;
    EXPECT_EQ(core.LoadModule(broken, true, false), LUMETRA_RETURN_MODULE_INITIAL_FAILD);
    EXPECT_EQ(core.GetModule(1002), nullptr);

    EXPECT_EQ(core.UnloadModule(1003), LUMETRA_RETURN_MODULE_NOT_FOUND);
    EXPECT_EQ(core.UnloadModule(1001), LUMETRA_RETURN_OK);
    EXPECT_EQ(core.GetModule(1001), nullptr);

    EXPECT_EQ(journal,
              (Journal{"A:init", "Twin:delete", "Broken:init", "Broken:delete", "A:shutdown", "A:delete"}))
        << "the twin gets no Init and no Shutdown, the broken module no Shutdown";

    // No error sink is loaded in this core, so both refusals end up in the log file.
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("      GameCore::LoadModule---->LUMETRA_RETURN_MODULE_CRASH\r\n"), std::string::npos);
    // A failed Init leaves two lines, the return code and then the module's name. Both positions
    // are kept so that their order can be compared.
    const size_t failed = log.find("      GameCore::LoadModule---->LUMETRA_RETURN_MODULE_INITIAL_FAILD\r\n");
    const size_t name = log.find("      ErrorModuleBroken\r\n");
    ASSERT_NE(failed, std::string::npos) << log;
    ASSERT_NE(name, std::string::npos) << log;
    EXPECT_LT(failed, name);
}

TEST_F(GameCoreTest, LoadNoticesGoToTheSinkFirstAndAnsweredOnesWriteNoLog)
{
    // With a sink loaded, a refusal is sent to it during LoadModule and before the refused module
    // is deleted, which is why the notice entries stand before the delete entries.
    GameCore core;
    FakeModule* sink = LoadSink(core);
    sink->onMessage = [&](int32_t message, intptr_t p1, intptr_t) {
        journal.push_back("notice " + std::to_string(message) + " id " + std::to_string(PointedId(p1)));
        return LUMETRA_RETURN_OK;
    };
    ASSERT_EQ(core.LoadModule(Make(1003, "Paint"), true, true), LUMETRA_RETURN_OK);
    journal.clear();

    EXPECT_EQ(core.LoadModule(Make(1003, "Twin"), true, true), LUMETRA_RETURN_MODULE_CRASH);
    FakeModule* broken = Make(1004, "Music");
    broken->initResult = 0;
    EXPECT_EQ(core.LoadModule(broken, true, false), LUMETRA_RETURN_MODULE_INITIAL_FAILD);
    FakeModule* throwing = Make(1005, "Input");
    // An exception from Init ends like a result of 0: it does not leave LoadModule, and the sink
    // gets the same notice as for Music.
    throwing->throwInInit = true;
    EXPECT_EQ(core.LoadModule(throwing, true, true), LUMETRA_RETURN_MODULE_INITIAL_FAILD);

    // 1003 and 1004 are both notice numbers and module ids here: in "notice 1004 id 1005" the
    // first is the message and the second the module. The p1 values are addresses that change from
    // run to run, so the expected text takes them from what the sink received.
    EXPECT_EQ(journal, (Journal{"Sink:msg 1003 " + std::to_string(sink->received[0].p1) + " 0",
                                "notice 1003 id 1003", "Twin:delete", "Music:init",
                                "Sink:msg 1004 " + std::to_string(sink->received[1].p1) + " 0",
                                "notice 1004 id 1004", "Music:delete", "Input:init",
                                "Sink:msg 1004 " + std::to_string(sink->received[2].p1) + " 0",
                                "notice 1004 id 1005", "Input:delete"}));
    EXPECT_EQ(ErrorLog(), "") << "answered notices need no fallback";
}

TEST_F(GameCoreTest, RefusedLoadOfTheLoadedModuleItselfDoesNotDeleteIt)
{
    // The second load finds the module's own id taken and is refused like a twin. Deleting the
    // argument, as is done with a twin, would leave a freed pointer in the core's list.
    GameCore core;
    FakeModule* a = Make(1001, "A");
    ASSERT_EQ(core.LoadModule(a, true, false), LUMETRA_RETURN_OK);
    EXPECT_EQ(core.LoadModule(a, true, false), LUMETRA_RETURN_MODULE_CRASH);
    EXPECT_EQ(core.GetModule(1001), a);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(core.LoadModule(nullptr, true, false), LUMETRA_RETURN_MODULE_NOT_FOUND);
}

// The inner block ends the core's life before the last check. D is loaded after UnloadAllModules
// and never unloaded by the test, so its shutdown and delete entries can only come from the
// destructor.
TEST_F(GameCoreTest, UnloadAllGoesInLoadOrderAndTheDestructorUnloadsTheRest)
{
    {
        GameCore core;
        core.LoadModule(Make(1001, "A"), true, true);
        core.LoadModule(Make(1002, "B"), true, false);
        core.LoadModule(Make(1003, "C"), true, true);
        journal.clear();
        core.UnloadAllModules();
        EXPECT_TRUE(core.GetModules().empty());
        EXPECT_EQ(journal,
                  (Journal{"A:shutdown", "A:delete", "B:shutdown", "B:delete", "C:shutdown", "C:delete"}));
        journal.clear();
        core.LoadModule(Make(1004, "D"), true, true);
    }
    EXPECT_EQ(journal, (Journal{"D:init", "D:shutdown", "D:delete"}));
}

TEST_F(GameCoreTest, ModuleHeldByTwoCoresIsShutDownOnlyByTheLastUnload)
{
    GameCore first;
    GameCore second;
    // The reference count decides: two loads bring it to 2, the first unload to 1, which only
    // unlinks the module from that core, and the second to 0, which runs Shutdown and then deletes
    // it.
    FakeModule* shared = Make(1001, "Shared");
    ASSERT_EQ(first.LoadModule(shared, true, false), LUMETRA_RETURN_OK);
    ASSERT_EQ(second.LoadModule(shared, true, false), LUMETRA_RETURN_OK);
    EXPECT_EQ(journal, (Journal{"Shared:init"})) << "an initialised module is not initialised again";
    EXPECT_EQ(shared->GetRefCount(), 2);

    EXPECT_EQ(first.UnloadModule(1001), LUMETRA_RETURN_OK);
    EXPECT_EQ(first.GetModule(1001), nullptr) << "unlinked";
    EXPECT_EQ(journal.size(), 1u) << "no Shutdown, no delete while a reference is left";
    EXPECT_EQ(second.UnloadModule(1001), LUMETRA_RETURN_OK);
    EXPECT_EQ(journal, (Journal{"Shared:init", "Shared:shutdown", "Shared:delete"}));
}

// ---- messages --------------------------------------------------------------------------------

TEST_F(GameCoreTest, SentMessagesAreHandledAtOncePostedOnesOnTheNextTickInOrder)
{
    GameCore core;
    FakeModule* a = Make(1001, "A");
    FakeModule* b = Make(1002, "B");
    core.LoadModule(a, true, false);
    core.LoadModule(b, true, false);

    // The sender sees 1 or 0, not the module's own return code. An answer of 0 and an absent
    // target look alike, so a caller who must tell them apart has to ask GetModule.
    EXPECT_EQ(core.SendModuleMessage(1001, 7, 1, 2), 1);
    ASSERT_EQ(a->received.size(), 1u);
    a->answer = 0;
    EXPECT_EQ(core.SendModuleMessage(1001, 8, 0, 0), 0) << "any answer but 10000 is 0";
    EXPECT_EQ(core.SendModuleMessage(1999, 8, 0, 0), 0) << "no such module";
    EXPECT_EQ(core.SendModuleMessage(kLmCoreId, 4242, 0, 0), 1) << "the core answers 1 to anything";
    a->received.clear();

    // The posts for the two modules alternate. Each module picks out its own in posting order, so
    // A gets 2 and 4 and B gets 1 and 3, although A comes first in the list.
    core.PostModuleMessage(1002, 1, 10, 0);
    core.PostModuleMessage(1001, 2, 20, 0);
    core.PostModuleMessage(1002, 3, 30, 0);
    core.PostModuleMessage(1001, 4, 40, 0);
    EXPECT_TRUE(a->received.empty());
    EXPECT_EQ(core.GetPostedList().size(), 4u);

    // A module's default interval is 10 ms and must be exceeded, so 11 is the smallest step after
    // which a tick handles the messages.
    clock.AdvanceMs(11);
    core.Tick();
    ASSERT_EQ(a->received.size(), 2u);
    EXPECT_EQ(a->received[0].messageId, 2);
    EXPECT_EQ(a->received[1].messageId, 4);
    ASSERT_EQ(b->received.size(), 2u);
    EXPECT_EQ(b->received[0].messageId, 1);
    EXPECT_EQ(b->received[1].p1, 30);
    EXPECT_TRUE(core.GetPostedList().empty());
}

TEST_F(GameCoreTest, MessageToAnAbsentModuleWaitsUntilOneIsLoaded)
{
    GameCore core;
    // A posted message is bound to an id, not to a module. The first tick finds no taker and
    // leaves it in the list, and the tick after the load hands it over.
    core.PostModuleMessage(1004, 5, 0, 0);
    clock.AdvanceMs(11);
    core.Tick();
    ASSERT_EQ(core.GetPostedList().size(), 1u) << "it stays";
    FakeModule* music = Make(1004, "Music");
    core.LoadModule(music, true, false);
    clock.AdvanceMs(11);
    core.Tick();
    ASSERT_EQ(music->received.size(), 1u);
    EXPECT_EQ(music->received[0].messageId, 5);
}

TEST_F(GameCoreTest, PostedErrorNoticesAreLoggedAndDroppedAtTheEndOfTheTick)
{
    GameCore core;
    // Without a sink these notices would wait like any message to an absent id, so the tick writes
    // them to the log and removes them. The clock is not moved, which shows that this does not
    // depend on a module interval.
    core.PostErrorNotice(kLmNoticeModuleFault, "资源包skins\\a.zvr加载失败!");
    core.PostModuleMessage(kLmErrorSinkId, kLmNoticeColourDepth, 0, 0);
    core.PostModuleMessage(1999, 1, 0, 0);
    core.Tick();
    ASSERT_EQ(core.GetPostedList().size(), 1u) << "only the message to another absent id stays";
    EXPECT_EQ(core.GetPostedList()[0].targetId, 1999);
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("      GameCore::ErrorNotice<1002>:资源包skins\\a.zvr加载失败!\r\n"),
              std::string::npos)
        << log;
    // A notice posted without a text is logged with a number after the colon, here the 0 it was
    // posted with.
    EXPECT_NE(log.find("      GameCore::ErrorNotice<1006>:0\r\n"), std::string::npos) << log;
}

TEST_F(GameCoreTest, ErrorSinkModuleWhenLoadedReceivesThePostedNoticesAndTheirTexts)
{
    GameCore core;
    FakeModule* sink = LoadSink(core);
    std::string seen;
    sink->onMessage = [&](int32_t, intptr_t p1, intptr_t) {
        // The text arrives as a character pointer in p1. It is copied while the message is
        // handled, so the check after the tick does not depend on how long the core keeps the
        // text.
        seen = reinterpret_cast<const char*>(p1);
        return LUMETRA_RETURN_OK;
    };
    core.PostErrorNotice(kLmNoticeModuleFault, "can't NextGroup without BeginGroup!");
    clock.AdvanceMs(11);
    core.Tick();
    EXPECT_EQ(seen, "can't NextGroup without BeginGroup!");
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(GameCoreTest, DisabledModuleKeepsFetchingUntilTheQueueLimitEmptiesItsRing)
{
    GameCore core;
    FakeModule* sink = LoadSink(core);
    FakeModule* quiet = Make(1002, "Quiet");
    // The limit acts only on a ring that is already over it. Five messages go in without a notice,
    // then the next tick finds 5 > 4, reports it, empties the ring and takes in message 99, which
    // leaves a size of 1.
    quiet->queueLimit = 4;
    core.LoadModule(quiet, false, false);

    for (int i = 0; i < 5; ++i)
        core.PostModuleMessage(1002, i, 0, 0);
    clock.AdvanceMs(11);
    core.Tick();
    EXPECT_EQ(quiet->runs, 0);
    EXPECT_TRUE(core.GetPostedList().empty()) << "a disabled module still fetches";
    EXPECT_EQ(quiet->GetRing().GetSize(), 5u);
    EXPECT_TRUE(sink->received.empty());

    core.PostModuleMessage(1002, 99, 0, 0);
    clock.AdvanceMs(11);
    core.Tick();
    ASSERT_EQ(sink->received.size(), 1u);
    EXPECT_EQ(sink->received[0].messageId, kLmNoticeQueueLimit);
    EXPECT_EQ(sink->received[0].p1, 1002) << "p1 is the module id itself";
    EXPECT_EQ(quiet->GetRing().GetSize(), 1u) << "the old messages are dropped, the new one queues";

    core.SendModuleMessage(kLmCoreId, kLmCoreEnableModule, 0, 0);  // p1 null: nothing
    // A local variable is enough for the id, because a sent command is handled before
    // SendModuleMessage returns.
    int32_t id = 1002;
    core.SendModuleMessage(kLmCoreId, kLmCoreEnableModule, reinterpret_cast<intptr_t>(&id), 0);
    clock.AdvanceMs(11);
    core.Tick();
    // Only 99 arrives once the module is enabled: messages 0 to 4 went with the emptied ring and
    // are not delivered late.
    ASSERT_EQ(quiet->received.size(), 1u);
    EXPECT_EQ(quiet->received[0].messageId, 99);
}

// ---- the tick and the clock ------------------------------------------------------------------

TEST_F(GameCoreTest, ModuleRunsOnlyWhenMoreThanItsIntervalHasPassed)
{
    // The comparison is strict and counts from the last run: A runs at 11, not at 21, where
    // exactly 10 ms have passed, and again at 22.
    GameCore core;
    FakeModule* a = Make(1001, "A");
    FakeModule* slow = Make(1004, "Slow");
    core.LoadModule(a, true, false);
    core.LoadModule(slow, true, false);
    slow->SetInterval(100);

    clock.AdvanceMs(10);
    core.Tick();
    EXPECT_EQ(a->runs, 0) << "exactly 10 ms: not yet";
    clock.AdvanceMs(1);
    core.Tick();
    EXPECT_EQ(a->runs, 1);
    EXPECT_EQ(a->GetLastRunTime(), 11u);
    clock.AdvanceMs(10);
    core.Tick();
    EXPECT_EQ(a->runs, 1);
    clock.AdvanceMs(1);
    core.Tick();
    EXPECT_EQ(a->runs, 2);
    EXPECT_EQ(slow->runs, 0);
    clock.AdvanceMs(89);
    core.Tick();
    EXPECT_EQ(slow->runs, 1) << "101 ms after the start";
    EXPECT_EQ(core.GetTime(), 111u);
}

TEST_F(GameCoreTest, ProtectedModuleThatThrowsIsDisabledReportedAndTheTickGoesOn)
{
    BoxCatcher boxes;
    GameCore core;
    // The two window handles differ on purpose, so the owner of the box shows which of them was
    // used.
    core.SetWindow(78);
    host::SetThreadMainWindow(77);
    SetEngineAppTitle("沐溪牌局");
    FakeModule* paint = Make(1003, "PaintModule");
    FakeModule* input = Make(1005, "InputModule");
    paint->throwInRun = true;
    core.LoadModule(paint, true, true);
    core.LoadModule(input, true, true);
    // Stands in for a real message box, which keeps handling messages, so a timer can call Tick
    // again. The 50 ms would be enough for InputModule to run. The tick lock is already free here,
    // so it is not the lock that turns the nested tick away.
    boxes.onBox = [&] {
        EXPECT_EQ(input->runs, 1) << "the box waits until the tick has finished";
        EXPECT_FALSE(core.GetTickLock().IsHeldByCaller());
        const int before = input->runs;
        clock.AdvanceMs(50);
        core.Tick();  // a timer message while the box is open
        EXPECT_EQ(input->runs, before) << "the tick is not re-entered";
    };

    clock.AdvanceMs(11);
    core.Tick();
    // The title and the main window are state outside the fixture. They are reset before the first
    // ASSERT, which leaves the test when it fails and would carry them into later tests.
    SetEngineAppTitle("");
    host::SetThreadMainWindow(0);
    EXPECT_FALSE(paint->IsEnabled());
    EXPECT_EQ(core.GetModule(1003), paint) << "it stays loaded";
    EXPECT_EQ(input->runs, 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "模块:<PaintModule>因故障关闭!");
    EXPECT_EQ(boxes.boxes[0].caption, "沐溪牌局");
    EXPECT_EQ(boxes.boxes[0].owner, 77u) << "the application's main window, not the engine window";
    EXPECT_EQ(boxes.boxes[0].type & host::MB_TYPEMASK, host::MB_OK);
    EXPECT_NE(ErrorLog().find("      模块:<PaintModule>因故障关闭!\r\n"), std::string::npos);

    clock.AdvanceMs(11);
    core.Tick();
    // The counter includes the run that threw, so 1 means that there was no second call.
    EXPECT_EQ(paint->runs, 1) << "disabled: it does not run again";
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(GameCoreTest, FaultBoxHasNoOwnerWithoutAMainWindow)
{
    BoxCatcher boxes;
    GameCore core;
    // Only the engine window is set. It must not be used as a substitute owner when the thread has
    // no main window.
    core.SetWindow(78);
    FakeModule* input = Make(1005, "InputModule");
    input->throwInRun = true;
    core.LoadModule(input, true, true);
    clock.AdvanceMs(11);
    core.Tick();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].owner, host::HWND_NONE);
}

TEST_F(GameCoreTest, FaultNoticeAnsweredBySinkShowsNoBox)
{
    BoxCatcher boxes;
    GameCore core;
    FakeModule* sink = LoadSink(core);
    FakeModule* res = Make(1001, "ResourceModule");
    res->throwInRun = true;
    core.LoadModule(res, true, true);
    int32_t reported = 0;
    sink->onMessage = [&](int32_t message, intptr_t p1, intptr_t) {
        // From a failing run this notice carries the address of the module's id. Raised through
        // PostErrorNotice, the same number carries a text instead, so a handler must not read p1
        // the same way in both cases.
        if (message == kLmNoticeModuleFault)
            reported = PointedId(p1);
        return LUMETRA_RETURN_OK;
    };
    clock.AdvanceMs(11);
    core.Tick();
    EXPECT_EQ(reported, 1001);
    EXPECT_TRUE(boxes.boxes.empty());
    // The sink's answer replaces only the box. The faulty module is disabled either way.
    EXPECT_FALSE(res->IsEnabled());
}

TEST_F(GameCoreTest, UnprotectedModulesExceptionLeavesTheTickWithTheCoreUsable)
{
    GameCore core;
    FakeModule* object = Make(1002, "ObjectModule");
    FakeModule* after = Make(1003, "PaintModule");
    object->throwInRun = true;
    core.LoadModule(object, true, false);
    core.LoadModule(after, true, false);
    clock.AdvanceMs(11);
    // The exception cuts the tick short, so PaintModule, next in the list, does not run this time.
    // The lock must be released on this way out as well, or later ticks could not work.
    EXPECT_THROW(core.Tick(), std::runtime_error);
    EXPECT_FALSE(core.GetTickLock().IsHeldByCaller());
    EXPECT_TRUE(object->IsEnabled()) << "only protected modules are disabled";

    object->throwInRun = false;
    clock.AdvanceMs(11);
    core.Tick();
    // ObjectModule counts the throwing run and the good one, PaintModule only the run of the
    // second tick.
    EXPECT_EQ(object->runs, 2);
    EXPECT_EQ(after->runs, 1);
}

TEST_F(GameCoreTest, ModulesThatUnloadThemselvesOrOthersDuringTheTickAreSweptAfterIt)
{
    GameCore core;
    FakeModule* a = Make(1001, "A");
    FakeModule* b = Make(1002, "B");
    FakeModule* c = Make(1003, "C");
    core.LoadModule(a, true, false);
    core.LoadModule(b, true, false);
    core.LoadModule(c, true, false);
    // The list changes while the tick walks over it. A unlinks itself and B, so B never runs,
    // while D joins at the end and runs in the same tick. Shutdown and delete wait until the last
    // run, because A's own code is still on the stack.
    a->onRun = [&](FakeModule& self) {
        EXPECT_EQ(self.GetCore()->UnloadModule(1001), LUMETRA_RETURN_OK);  // itself
        int32_t id = 1002;
        self.SendModuleMessage(kLmCoreId, kLmCoreUnloadModule, reinterpret_cast<intptr_t>(&id), 0);
        EXPECT_EQ(self.GetModule(1002), nullptr) << "gone from the list at once";
        // Unloading itself leaves the module whole until the sweep, so it can still reach its core
        // here and load another module.
        self.GetCore()->LoadModule(new FakeModule(1004, "D", &journal), true, false);
    };
    journal.clear();
    clock.AdvanceMs(11);
    core.Tick();
    EXPECT_EQ(journal, (Journal{"A:run", "D:init", "C:run", "D:run", "A:shutdown", "A:delete", "B:shutdown",
                                "B:delete"}));
    ASSERT_EQ(core.GetModules().size(), 2u);
    EXPECT_EQ(core.GetModules()[0]->GetID(), 1003);
    EXPECT_EQ(core.GetModules()[1]->GetID(), 1004);
}

TEST_F(GameCoreTest, ModuleThatUnloadsItselfFromASentMessageIsDeletedAfterItReturns)
{
    GameCore core;
    FakeModule* a = Make(1001, "A");
    core.LoadModule(a, true, false);
    // This runs outside any tick, so the delay also has to cover plain sends. The function is
    // stored in the module, and an immediate delete would destroy it while it runs. The Note call
    // shows that the object is still alive.
    a->onMessage = [&](int32_t, intptr_t, intptr_t) {
        core.UnloadModule(1001);
        a->Note("still here");
        return LUMETRA_RETURN_OK;
    };
    journal.clear();
    EXPECT_EQ(core.SendModuleMessage(1001, 1, 0, 0), 1);
    EXPECT_EQ(journal, (Journal{"A:msg 1 0 0", "A:still here", "A:shutdown", "A:delete"}));
}

// ---- core commands ---------------------------------------------------------------------------

TEST_F(GameCoreTest, CoreCommandsEnableDisableLoadAndUnload)
{
    GameCore core;
    FakeModule* a = Make(1001, "A");
    core.LoadModule(a, true, false);
    int32_t id = 1001;
    // The enable, disable and unload commands take the address of an id in p1, while the load
    // command takes the module pointer itself.
    const intptr_t p1 = reinterpret_cast<intptr_t>(&id);

    EXPECT_EQ(core.SendModuleMessage(kLmCoreId, kLmCoreDisableModule, p1, 0), 1);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_EQ(core.SendModuleMessage(kLmCoreId, kLmCoreEnableModule, p1, 0), 1);
    EXPECT_TRUE(a->IsEnabled());

    FakeModule* loaded = Make(1005, "Input");
    EXPECT_EQ(core.SendModuleMessage(kLmCoreId, kLmCoreLoadModule, reinterpret_cast<intptr_t>(loaded), 0), 1);
    ASSERT_EQ(core.GetModule(1005), loaded);
    EXPECT_FALSE(loaded->IsEnabled()) << "loaded not enabled";
    EXPECT_TRUE(loaded->IsProtected()) << "and protected";

    int32_t missing = 1999;
    // The core answers 1 even for an id it does not know, so the answer does not tell whether
    // anything was unloaded.
    EXPECT_EQ(core.SendModuleMessage(kLmCoreId, kLmCoreUnloadModule, reinterpret_cast<intptr_t>(&missing), 0),
              1);
    EXPECT_EQ(core.SendModuleMessage(kLmCoreId, kLmCoreUnloadModule, p1, 0), 1);
    EXPECT_EQ(core.GetModule(1001), nullptr);
}

TEST_F(GameCoreTest, PostedCoreCommandsRunAfterTheModulesOfTheTick)
{
    GameCore core;
    FakeModule* a = Make(1001, "A");
    core.LoadModule(a, true, false);
    // The posted command keeps only the address and reads it during the tick, so this variable has
    // to live until Tick has returned.
    int32_t id = 1001;
    core.PostModuleMessage(kLmCoreId, kLmCoreDisableModule, reinterpret_cast<intptr_t>(&id), 0);
    core.PostModuleMessage(kLmCoreId, 5555, 0, 0);  // ignored
    EXPECT_TRUE(a->IsEnabled()) << "posted: not yet";
    clock.AdvanceMs(11);
    core.Tick();
    EXPECT_EQ(a->runs, 1) << "the module ran before the command";
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_TRUE(core.GetPostedList().empty());
}

// ---- properties and the window ---------------------------------------------------------------

TEST_F(GameCoreTest, PropertyTablesAndTheirDefaults)
{
    GameCore core;
    // These are the answers for an absent key. A stored value of -1 would look the same to the
    // caller.
    EXPECT_EQ(core.GetIntProperty(5), -1) << "no defaults before SetWindow";
    EXPECT_EQ(core.GetStringProperty(22), nullptr);
    core.InitDefaults();

    const std::pair<int32_t, int32_t> ints[] = {{3, 22},        {4, 16},       {5, 14},       {6, 12},
                                                {7, 40},        {8, 0xFFFFFF}, {9, 0x8000},   {10, 0},
                                                {11, 0xFF0080}, {16, 0},       {17, 19840388}};
    for (const auto& [key, value] : ints)
        EXPECT_EQ(core.GetIntProperty(key), value) << key;
    // Integers and strings have separate tables: key 22 is absent here and yet has a string below.
    for (int32_t absent : {0, 1, 2, 12, 13, 14, 15, 18, 19, 20, 21, 22})
        EXPECT_EQ(core.GetIntProperty(absent), -1) << absent;

    const char* const strings[] = {"ScrollBar_VertBack",    "ScrollBar_VertBtn",     "ScrollBar_VertPattern",
                                   "ScrollBar_VertUpBtn",   "ScrollBar_VertDownBtn", "ScrollBar_HorzBack",
                                   "ScrollBar_HorzBtn",     "ScrollBar_HorzPattern", "ScrollBar_HorzLeftBtn",
                                   "ScrollBar_HorzRightBtn"};
    for (int32_t key = 22; key <= 31; ++key)
        EXPECT_STREQ(core.GetStringProperty(key), strings[key - 22]) << key;
    EXPECT_EQ(core.GetStringProperty(21), nullptr);
    EXPECT_EQ(core.GetStringProperty(32), nullptr);

    core.SetIntProperty(50007, 3);
    core.SetIntProperty(5, 18);
    EXPECT_EQ(core.GetIntProperty(50007), 3);
    EXPECT_EQ(core.GetIntProperty(5), 18);
    std::string text = "own copy";
    core.SetStringProperty(200, text.c_str());
    text = "changed";
    EXPECT_STREQ(core.GetStringProperty(200), "own copy");
    // Null stores an empty string and does not remove the key, which would make the getter answer
    // null again.
    core.SetStringProperty(200, nullptr);
    EXPECT_STREQ(core.GetStringProperty(200), "");
    core.InitDefaults();
    EXPECT_EQ(core.GetIntProperty(5), 14) << "defaults replace";
    EXPECT_EQ(core.GetIntProperty(50007), 3) << "other keys stay";
}

TEST_F(GameCoreTest, SetWindowSetsDefaultsAndRewritesTheRunLog)
{
    // Old content is put in first, so the count of exactly three lines below proves that the log
    // is rewritten and not extended.
    host::WriteWholeFile(host::GetDataFolder() + "/GameRun.log", "old run\r\n");
    GameCore core;
    core.SetWindow(42);
    EXPECT_EQ(core.GetWindowHandle(), 42u);
    EXPECT_EQ(core.GetIntProperty(17), 19840388);
    const std::string log = ReadText(host::GetDataFolder() + "/GameRun.log");
    std::vector<std::string> texts;
    for (size_t start = 0; start < log.size();) {
        const size_t end = log.find("\r\n", start);
        // Stops at a line without its ending. Otherwise end + 2 would wrap round to 1 and the loop
        // would start over near the beginning of the log.
        ASSERT_NE(end, std::string::npos);
        const std::string line = log.substr(start, end - start);
        // The prefix is 10 + 5 + 8 + 5 = 28 characters. A shorter line would make substr throw,
        // and one of exactly 28 would have no text.
        ASSERT_GT(line.size(), 28u);
        texts.push_back(line.substr(28));  // after "YYYY/MM/DD     hh:mm:ss     "
        start = end + 2;
    }
    ASSERT_EQ(texts.size(), 3u) << log;
    EXPECT_EQ(texts[0], "GameCore Start");
    EXPECT_EQ(texts[1], "LumetraVesion:1.000000");
    // The compiler's forms of the build's date and time, such as "Jul 11 2016" and "12:58:52".
    EXPECT_TRUE(std::regex_match(texts[2], std::regex("LumetraLastBulid:<[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}>,"
                                                      "<[0-9]{2}:[0-9]{2}:[0-9]{2}>")))
        << texts[2];
}

TEST_F(GameCoreTest, EmptyTickPostsNothingAndRunsNothingBeforeTheInterval)
{
    GameCore core;
    FakeModule* a = Make(1001, "A");
    core.LoadModule(a, true, false);
    // The number of ticks does not count towards an interval, only the clock does.
    for (int i = 0; i < 100; ++i)
        core.Tick();
    EXPECT_EQ(a->runs, 0) << "the clock did not move";
    EXPECT_TRUE(core.GetPostedList().empty());
}

}  // namespace

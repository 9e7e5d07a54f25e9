// Random scenes under the scheduler: objects created and deleted at once or later, owned
// children, tweens on live and dead targets, nested group sequences, stops of every kind and
// done handlers that delete their own targets. ASan and UBSan watch the memory; the test checks
// that everything drains: no action, no live group, no queued work left.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/objects/LmActionCreators.h"
#include "engine/objects/LmObjectModule.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

using lmtest::EventRecorder;
using lmtest::ObjectFixture;

class LmActionStress : public ObjectFixture {};

TEST_F(LmActionStress, RandomScenesDrainCleanly)
{
    // The fixed seed makes the same build repeat the same scene, so a failure can be run again.
    std::mt19937 rng(12345);
    // Ids and action and group numbers are never removed from these lists. Later picks therefore
    // often name something already deleted or finished, which is part of the test.
    std::vector<int> ids;
    std::vector<uint64_t> actions, groups;
    // Counts begun groups that have not been ended, so each begin gets exactly one end, the last
    // ones after the loop.
    int openGroups = 0;
    auto anyId = [&]() { return ids.empty() ? 0 : ids[rng() % ids.size()]; };
    for (int step = 0; step < 4000; ++step) {
        const int op = rng() % 16;
        // Null when the picked object is already gone or none exists yet, so the cases that need a
        // live target test it first.
        CLmObject* target = module->FindById(anyId());
        LmEvent done;
        // The receiver is picked independently of the target, so it may be the target itself,
        // another object or one that no longer exists.
        MakeEvent(done, anyId(), 80000001 + rng() % 3, 0, 0);
        switch (op) {
        case 0:
        case 1: {
            EventRecorder* o = new EventRecorder;
            module->AddObject(o, nullptr);
            o->SetSize(10 + rng() % 30, 10 + rng() % 30);
            o->SetPos(rng() % 800, rng() % 600);
            o->Show();
            o->Update();
            const int id = o->GetId();
            if (rng() % 4 == 0) {
                // Deletes itself (and maybe another object) when an event reaches it.
                CLmObjectModule* m = module;
                // The handler runs long after this step, so it captures the module pointer and the
                // ids by value. The new id is not in the list yet, so this pick comes from the
                // older objects.
                const int other = anyId();
                o->onEvent = [m, id, other](const LmEvent&) {
                    m->DeleteObject(other);
                    m->DeleteObject(id);
                };
            }
            // Also done before the id is listed, so the new object is not offered as its own
            // parent. The two codes are used at random to cover both ways of attaching.
            if (CLmObject* parent = module->FindById(anyId()))
                parent->AttachChild(o, rng() % 2 ? 0x1BC0EB : 0x1BC0EA);
            ids.push_back(id);
            break;
        }
        case 2:
            module->DeleteObject(anyId());
            break;
        case 3:
            if (target)
                CreateDeleteLater(&core, target, &done);
            break;
        case 4:
            if (target)
                actions.push_back(
                    CreateMoveTo(&core, target, rng() % 800, rng() % 600, 1 + rng() % 20, 0, 0, &done));
            break;
        case 5:
            if (target)
                actions.push_back(CreateFadeTo(&core, target, -0.1, 0.0, 30, &done));
            break;
        case 6:
            if (target)
                actions.push_back(CreatePulseAlpha(&core, target, 0.2, rng() % 3 - 1, 30, 1.0, 0.2, &done));
            break;
        case 7:
            actions.push_back(CreateDelayEvent(&core, rng() % 200, &done));
            break;
        case 8: {
            LmEvent rec;
            MakeEvent(rec, anyId(), 80000009, 0, 0);
            actions.push_back(CreateRepeatEvent(&core, 10 + rng() % 50, rng() % 4 - 1, &rec));
            break;
        }
        case 9:
            // At most four groups are open at once, which keeps the nesting limited while still
            // giving groups inside groups.
            if (openGroups < 4) {
                groups.push_back(PostBeginGroup(&core));
                ++openGroups;
            }
            break;
        case 10:
            if (openGroups > 0)
                groups.push_back(PostNextGroup(&core));
            break;
        case 11:
            if (openGroups > 0) {
                PostEndGroup(&core);
                --openGroups;
            }
            break;
        case 12:
            // The action may have finished or been stopped long ago; stopping it again must be
            // harmless.
            if (!actions.empty())
                PostStopAction(&core, actions[rng() % actions.size()]);
            break;
        case 13:
            if (!groups.empty())
                PostStopGroupTree(&core, groups[rng() % groups.size()]);
            break;
        case 14:
            PostStopObjectActions(&core, anyId());
            break;
        default:
            // One operation in sixteen lets time pass, about 250 ticks in 4000 steps. Several
            // creations, deletions and stops therefore usually pile up before the scheduler runs.
            Tick(rng() % 40);
            break;
        }
    }
    // Groups still open are closed before the stops, so that none of them keeps waiting for more
    // actions.
    while (openGroups-- > 0)
        PostEndGroup(&core);
    // Three rounds of stops follow, by object, by group and by action. Delayed and repeating
    // events are created without a target object, so the round over the action numbers is needed
    // to reach them.
    for (int id : ids)
        PostStopObjectActions(&core, id);
    for (uint64_t g : groups)
        PostStopGroupTree(&core, g);
    for (uint64_t a : actions)
        PostStopAction(&core, a);
    // The stops are only posted, so the scheduler must run before they take effect. 200 ticks of
    // 31 add up to 6200, far beyond the longest delay of 199 used above.
    for (int i = 0; i < 200; ++i)
        Tick(31);
    EXPECT_EQ(module->ActionCount(), 0);
    for (uint64_t g : groups)
        EXPECT_FALSE(module->IsGroupLive(g)) << g;
    // Objects were attached and deleted in random order, so the draw list must have kept its
    // sorting through all of it.
    EXPECT_TRUE(module->IsDrawListSorted());
}

}  // namespace

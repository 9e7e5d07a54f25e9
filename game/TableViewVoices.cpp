// The table's voices: each throw named aloud in the thrower's voice (or its plain sound), and
// the clips played by seat.
//
// Index: constants | combination names | announcing | voice clips

#include <cstdint>
#include <cstring>
#include <string>

#include "frame/core/FrameRecords.h"
#include "frame/core/GameFrameApp.h"
#include "game/TableView.h"
#include "game/base/CardGameMsgHandler.h"
#include "game/base/GameSettings.h"
#include "rules/Card.h"
#include "rules/CardCombination.h"
#include "rules/TableUtil.h"

namespace {

// Throw record (221170, as the handler rebuilt it).
constexpr int kThrowSeatAt = 12;
constexpr int kThrowCombinationAt = 48;
// A 5-10-K of mixed suits; one suit is worth more.
constexpr uint32_t kMixed510KValue = 430;
// "炸0" .. "炸3": the clips that answer a bomb with one of its own type.
constexpr int kBombAnswerClips = 4;
// Same-rank groups of 5 and more cards start at this type bit.
constexpr uint32_t kFirstBigGroup = kGameGroup5;

std::string Numbered(const char* prefix, int n)
{
    return prefix + std::to_string(n);
}

std::string BombAnswer()
{
    return Numbered("炸", RandomBelow(kBombAnswerClips));
}

// The name a throw is announced with; empty for a type that says nothing. open: no trick lay on
// the table; previous: the type of the one that did.
std::string CombinationName(const CardCombination& thrown, bool open, uint32_t previous)
{
    const int first = CombinationCardCount(thrown) > 0 ? thrown.ids[0] : kNoCard;
    const int value = IsValidCardId(first) ? CallCardValue(first) : 0;
    switch (thrown.type) {
    case kGameSingle:
        if (value == kBigJokerValue)
            return "大王";
        if (value == kSmallJokerValue)
            return "小王";
        return value > 0 ? std::to_string(value + 1) : std::string();
    case kGamePair:
        return value > 0 ? Numbered("对", value + 1) : std::string();
    case kGameStraight:
        return "顺子";
    case kGamePairRun:
        return "连对";
    case kGameDoubleBomb:
        return !open && previous == kGameDoubleBomb ? BombAnswer() : "双炸";
    case kGameGroup3:
        return !open && previous == kGameGroup3 ? BombAnswer() : "炮";
    case kGameGroup4:
        return !open && previous == kGameGroup4 ? BombAnswer() : "四轮子";
    case kGame510K:
        return thrown.value == kMixed510KValue ? "510K" : "正510K";
    case kGameJokers2:
    case kGameJokers3:
    case kGameJokers4:
    case kGameJokers5:
    case kGameJokers6:
        return "板成";
    case kGameGroup5:
    case kGameGroup6:
    case kGameGroup7:
    case kGameGroup8:
    case kGameGroup9:
    case kGameGroup10:
    case kGameGroup11:
    case kGameGroup12:
        return !open && previous >= kFirstBigGroup ? BombAnswer() : "巨";
    default:
        return std::string();
    }
}

}  // namespace

void CTableView::AnnounceCombination(const uint8_t* record)
{
    if (record == nullptr)
        return;
    CardCombination thrown;
    std::memcpy(&thrown, record + kThrowCombinationAt, sizeof thrown);
    if (!GetGameSettings().dialectVoice) {
        PlaySound(thrown.type < kGameDoubleBomb ? "Snd_Throw" : "Snd_Bomb4", 1, nullptr);
        return;
    }
    // Called before the trick takes this throw: the table still shows what it answers.
    const std::string name = CombinationName(thrown, TrickSeat() == -1, TrickCombination().type);
    if (!name.empty())
        PlayVoice(BodyWord(record, kThrowSeatAt), name.c_str());
}

void CTableView::PlayVoice(int chair, const char* name)
{
    if (name == nullptr || !IsTableSeat(chair))
        return;
    CGameFrameApp* app = GetFrameApp();
    const GamePlayerRecord* player = app ? app->GetSeatRecord(chair) : nullptr;
    const std::string clip =
        std::string(player && player->serverValueA != 0 ? "woman_" : "man_") + name + ".ogg";
    PlaySound(clip.c_str(), 1, nullptr);
}

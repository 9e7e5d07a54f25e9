// The table's voices: each throw named aloud in the thrower's voice (or its plain sound).

#include <cstdint>

#include "game/TableView.h"
#include "game/base/CardGameMsgHandler.h"
#include "game/base/GameSettings.h"

namespace {

// Throw record (221170, as the handler rebuilt it).
constexpr int kThrowCombinationAt = 48;
constexpr uint32_t kDoubleBomb = 16;

}  // namespace

void CTableView::AnnounceCombination(const uint8_t* record)
{
    const uint32_t type = static_cast<uint32_t>(BodyWord(record, kThrowCombinationAt));
    if (GetGameSettings().dialectVoice)
        return;
    PlaySound(type < kDoubleBomb ? "Snd_Throw" : "Snd_Bomb4", 1, nullptr);
}

void CTableView::PlayVoice(int /*chair*/, const char* /*name*/) {}

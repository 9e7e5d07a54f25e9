#pragma once
// A rules engine whose hands a test arranges, on a clock the test moves, with four seated
// users; and the request builders of the rules-engine tests.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/Paths.h"
#include "rules/GameLogic.h"

namespace enginetest {

class ArrangedLogic : public CGameLogic {
public:
    explicit ArrangedLogic(int chairs = 4)
        : CGameLogic(7, -1, 1, chairs, 0, 0, 3, kCardIdCount, kPackCount, kMaxHandCards, 0, 16, 13, 0,
                     nullptr, 30, 4, 2, 400, 0, 100, &CardValueCallback, &CardSuitCallback, &CardFaceCallback,
                     &CardScoreCallback, &CardIdWeightCallback, &CardWeightCallback)
    {
        SetTickSource([this] { return now; });
        SeedTableGenerator(1234);
        for (int seat = 0; seat < chairs; ++seat)
            AddSeatedUser(new TableUser(100 + seat, seat));
    }
    // The base layers read the clock while they are destroyed, after this layer is gone.
    ~ArrangedLogic() override { SetTickSource(nullptr); }

    // Every id dealt in id order; the listed ids in the hands of their seats, every other id
    // already played. Throws are awaited from seat first.
    void Arrange(const std::vector<std::vector<int32_t>>& hands, int first)
    {
        TableSnapshot& status = *GetStatus();
        std::memset(m_seatValueCounts, 0, sizeof(m_seatValueCounts));
        for (int id = 0; id < kRecordCards; ++id) {
            CardEntry& entry = status.cards[id];
            entry =
                CardEntry{id, CallCardValue(id), CallCardSuit(id), CallCardFace(id), kCardPlayed, -1, 0, 0};
            m_entryOfId[id] = static_cast<int16_t>(id);
        }
        for (size_t seat = 0; seat < hands.size(); ++seat) {
            for (int32_t id : hands[seat]) {
                CardEntry& entry = status.cards[id];
                entry.state = kCardInHand;
                entry.holder = static_cast<int>(seat);
                ++m_seatValueCounts[seat][entry.value];
            }
        }
        status.cardsDealt = kRecordCards;
        SetStateBits(kTableStatePlaying | kTableStateAwaitThrow);
        StartTurn(first, 15);
    }

    // The engine's combination for the cards (the strongest reading, or the one that beats the
    // table), as the table view would send it.
    CardCombination Reading(const std::vector<int32_t>& ids)
    {
        std::vector<int32_t> selection(ids);
        selection.resize(kRecordHandCards, kNoCard);
        CombinationList list;
        const CardCombination& table = GetStatus()->tableCombination;
        if (!FindCombinations(0, selection.data(), kRecordHandCards, list, table, kGameAllTypes))
            return EmptyCombination();
        if (table.type == 0)
            PickStrongestCandidate(list);
        else if (!PickBeatingCandidate(table, list))
            return EmptyCombination();
        return list.records[0];
    }

    int StatusEntryOf(int id) const { return m_entryOfId[id]; }
    void SetNextFirstSeat(int seat) { m_nextFirstSeat = seat; }

    uint32_t now = 1000;
};

inline ThrowRequest MakeThrow(int seat, const CardCombination& combination)
{
    ThrowRequest request;
    std::memset(&request, 0, sizeof(request));
    request.userId = 100 + seat;
    request.seat = seat;
    request.combination = combination;
    return request;
}

inline PassRequest MakePass(int seat, int tableSeat)
{
    PassRequest pass;
    std::memset(&pass, 0, sizeof(pass));
    pass.userId = 100 + seat;
    pass.chair = seat;
    pass.leadSeat = tableSeat;
    return pass;
}

// The server settings file for the length of a test; removed again at its end.
class SettingsFile {
public:
    explicit SettingsFile(const std::string& text) : m_path(CGameLogic::GetSettingsPath())
    {
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~SettingsFile() { host::RemoveFile(m_path); }
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

private:
    std::string m_path;
};

}  // namespace enginetest

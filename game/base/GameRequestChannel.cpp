/*
 * Builds the fixed-size exchange-ticket request in a zeroed buffer, head first and nickname after
 * it, and posts it on the inherited channel.
 */
#include "game/base/GameRequestChannel.h"

#include <cstring>

#include "frame/core/GameFrameApp.h"
#include "game/base/CardGameIds.h"

namespace {
constexpr int kExchangeRequestLength = 48;
constexpr int kNicknameAt = 16;
constexpr int kNicknameBytes = 31;
}  // namespace

CGameRequestChannel::~CGameRequestChannel() = default;

bool CGameRequestChannel::RequestExchangeTickets()
{
    uint8_t body[kExchangeRequestLength] = {};
    FillHead(body);
    CGameFrameApp* app = GetApp();
    const std::string name =
        app ? CutOnCharacter(app->GetPlayerName(app->GetMyUserId()).c_str(), kNicknameBytes) : std::string();
    // At most 31 bytes from byte 16 end at byte 46, so byte 47 stays zero and ends the name.
    std::memcpy(body + kNicknameAt, name.data(), name.size());
    return Post(kReqExchangeTickets, body, kExchangeRequestLength);
}

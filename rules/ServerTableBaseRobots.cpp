// CServerTableBase: the robot cushion, the robots' looks and names, the seat names and the kick
// time from the server settings file.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/Gbk.h"
#include "host/Paths.h"
#include "host/Profile.h"
#include "rules/ServerTableBase.h"

namespace {

constexpr int32_t kCushionChance = 55;
// The weights add up to 100 and split a draw of 0 to 99 into the bands 0..83, 84..95 and 96..99.
// The fourth band is empty, so its reduction is not picked. Keep the order in step with
// kCushionReductions.
constexpr int32_t kCushionWeights[4] = {84, 12, 4, 0};
constexpr int32_t kCushionReductions[4] = {10, 50, 100, 0};

const char* const kSeatMarks[kTableMaxChairs] = {"【甲】", "【乙】", "【丙】", "【丁】",
                                                 "【戊】", "【己】", "【庚】", "【辛】"};

// NUL-terminated copy that cuts whole GBK characters only.
void CopyName(char* out, std::size_t outSize, std::string_view text)
{
    // One byte is kept for the terminator, so outSize must be at least 1; 0 would wrap to a huge
    // length.
    const std::size_t n = host::GbkCutLength(text, outSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int BlockSeats(const TableUserBlock* block)
{
    // A block has eight infos but 13 presence words, so a larger seatCount must be cut before
    // indexing. A negative one gives no seats.
    return std::clamp<int32_t>(block->seatCount, 0, kTableMaxChairs);
}

}  // namespace

// An executable called gamesvr.exe gives gamesvr.ini in the data folder. The cut counts bytes and
// can take in the dot of a short name. Returns an empty string when there is no file name, which
// ReadKickTime checks for.
std::string GetSvrIniPath()
{
    const std::string name = host::FileNameOf(host::GetExecutablePath());
    if (name.empty())
        return std::string();
    // The first four bytes of the name (fewer when it is shorter).
    return host::JoinPath(host::GetDataFolder(), name.substr(0, 4) + "svr.ini");
}

// ---- robot cushion -------------------------------------------------------------------------

int CServerTableBase::IsRobotCushionEnabled()
{
    // While this returns 0, ApplyRobotCushion changes nothing and ListRobotCushions reports
    // nothing.
    return 0;
}

int CServerTableBase::ApplyRobotCushion(GameResultBase* result, int context, int32_t* scoreChanges,
                                        int32_t* /*silverChanges*/)
{
    if (IsRobotCushionEnabled())
        CushionRobotLosses(result, context, scoreChanges);
    return 0;
}

int CServerTableBase::CushionRobotLosses(GameResultBase* /*result*/, int /*context*/, int32_t* scoreChanges)
{
    // Cleared before the null check, so ListRobotCushions cannot report amounts left from an
    // earlier call.
    std::fill(std::begin(m_robotCushions), std::end(m_robotCushions), 0);
    if (!scoreChanges)
        return 1;
    for (int i = 0; i < m_chairCount; ++i) {
        TableUser* user = m_seatUsers[i];
        if (!user || user->words.away != 0 || !user->IsRobot() || scoreChanges[i] >= 0)
            continue;
        const int32_t cushioned = CushionRobotLoss(scoreChanges[i]);
        // The gain is worked out before the change is overwritten: -200 cushioned to -180 records
        // 20.
        m_robotCushions[i] = cushioned - scoreChanges[i];
        scoreChanges[i] = cushioned;
    }
    return 1;
}

int32_t CServerTableBase::CushionRobotLoss(int32_t loss)
{
    if (loss >= 0)
        return loss;
    int32_t chance = 0;
    int32_t weights[4] = {};
    int32_t reductions[4] = {};
    GetRobotCushionTable(&chance, weights, reductions, 4);
    if (RandomBelow(100) > chance)
        return loss;
    const int c = RandomBelow(100);
    int32_t reduction = 0;
    int32_t bound = 0;
    for (int i = 0; i < 4; ++i) {
        bound += weights[i];
        if (c < bound) {
            reduction = reductions[i];
            break;
        }
    }
    // Uses 64 bits because negating the smallest int32 would overflow. The cushion is at least 1:
    // at 10 percent, -200 becomes -180, while -5 gives 50 / 100 = 0, raised to 1, hence -4. With
    // reductions of at most 100 percent, a loss never turns into a gain.
    const int64_t f = -static_cast<int64_t>(loss) * reduction / 100;
    return ClampToInt32(static_cast<int64_t>(loss) + std::max<int64_t>(f, 1));
}

void CServerTableBase::GetRobotCushionTable(int32_t* chance, int32_t* weights, int32_t* reductions, int count)
{
    if (chance)
        *chance = kCushionChance;
    const int n = std::clamp(count, 0, 4);
    for (int i = 0; i < n; ++i) {
        if (weights)
            weights[i] = kCushionWeights[i];
        if (reductions)
            reductions[i] = kCushionReductions[i];
    }
}

// Entries are written at the chair's own index, not packed, and skipped chairs keep what the
// caller had there, so both arrays should be cleared first. Returns 1 when at least one was
// written, not how many.
int CServerTableBase::ListRobotCushions(uint32_t* userIds, int32_t* amounts)
{
    if (!IsRobotCushionEnabled() || !userIds || !amounts)
        return 0;
    int written = 0;
    for (int i = 0; i < m_chairCount; ++i) {
        const TableUser* user = m_seatUsers[i];
        if (user && user->IsRobot() && m_robotCushions[i] > 0) {
            userIds[i] = user->words.userId;
            amounts[i] = m_robotCushions[i];
            ++written;
        }
    }
    return written > 0 ? 1 : 0;
}

// ---- robots' looks and names ---------------------------------------------------------------

void CServerTableBase::FillRobots(int viewer, TableUserBlock* block)
{
    if (!block)
        return;
    const int n = BlockSeats(block);
    for (int i = 0; i < n; ++i) {
        if (i != viewer && block->present[i] != 0)
            MakeRobot(viewer, &block->infos[i]);
    }
    // Runs after the loop so that the table keeps the looks just drawn, which MakeRobotFor reads
    // back.
    RememberRobots(viewer, block);
}

int CServerTableBase::MakeRobot(int /*viewer*/, TableUserInfo* info)
{
    if (!info || !IsValidChair(info->seat) || !m_seatUsers[info->seat])
        return 0;
    // The table's generator stands for the reseeded C runtime generator.
    info->rareFlag = RandomBelow(100) < 10 ? 1 : 0;
    info->look1 = RandomBelow(2);
    info->look2 = RandomBelow(107);
    info->word28 = RandomBelow(91) + 10;
    info->look3 = RandomBelow(187);
    // A look1 of 0 must not go with a look3 of 1, nor 1 with 0. Such a pair is moved to the
    // neighbouring value instead of being drawn again.
    if (info->look1 == 0 && info->look3 == 1)
        info->look3 = 0;
    else if (info->look1 == 1 && info->look3 == 0)
        info->look3 = 1;
    info->word84 = 1000;
    info->word92 = 100;
    info->level = GetLevel(100, m_levelScale);
    std::memset(info->zero96, 0, sizeof(info->zero96));
    CopyName(info->name, sizeof(info->name), GetSeatName(info->seat));
    std::memset(info->zero68, 0, sizeof(info->zero68));
    return 0;
}

void CServerTableBase::MakeRobotFor(int viewer, TableUserInfo* info)
{
    // The random draw comes first and supplies the name, level and other words; the three look
    // words are then replaced by remembered ones, if the table has been filled.
    MakeRobot(viewer, info);
    if (!info || m_robotAttributes.empty() || !IsValidChair(viewer) || !IsValidChair(info->seat))
        return;
    const RobotAttributes& a =
        m_robotAttributes[static_cast<std::size_t>(viewer * m_chairCount + info->seat)];
    info->look1 = a.look1;
    info->look2 = a.look2;
    info->look3 = a.look3;
}

void CServerTableBase::RememberRobots(int viewer, const TableUserBlock* block)
{
    if (!block || !IsValidChair(viewer))
        return;
    // Sized on first use as one row of m_chairCount entries per viewer. With four chairs, viewer 2
    // starts at entry 8.
    if (m_robotAttributes.empty())
        m_robotAttributes.assign(static_cast<std::size_t>(m_chairCount * m_chairCount), RobotAttributes{});
    RobotAttributes* row = &m_robotAttributes[static_cast<std::size_t>(viewer * m_chairCount)];
    const int n = BlockSeats(block);
    int k = 0;
    // The bound on k keeps writes inside this viewer's row when the block describes more seats
    // than the table has chairs.
    for (int i = 0; i < n && k < m_chairCount; ++i) {
        if (i == viewer) {
            ++k;  // the viewer's own entry stays as it is
        } else if (block->present[i] != 0) {
            row[k].look1 = block->infos[i].look1;
            row[k].look2 = block->infos[i].look2;
            row[k].look3 = block->infos[i].look3;
            ++k;
        }
    }
}

void CServerTableBase::RememberRobotNames(const TableUserBlock* block)
{
    if (!block)
        return;
    if (m_robotNames.empty())
        m_robotNames.assign(static_cast<std::size_t>(m_chairCount), RobotName{});
    const int n = BlockSeats(block);
    std::size_t k = 0;
    for (int i = 0; i < n && k < m_robotNames.size(); ++i) {
        if (block->present[i] == 0)
            continue;
        const char* name = block->infos[i].name;
        // The length is limited to the field's 32 bytes, because a name that fills it has no
        // terminator.
        CopyName(m_robotNames[k].name, sizeof(m_robotNames[k].name),
                 std::string_view(name, strnlen(name, sizeof(block->infos[i].name))));
        ++k;
    }
}

std::string CServerTableBase::GetSeatName(int seat)
{
    std::string name = "游戏玩家";
    if (seat >= 0 && seat < kTableMaxChairs)
        name += kSeatMarks[seat];
    return name;
}

// ---- kick time -----------------------------------------------------------------------------

int CServerTableBase::ReadKickTime()
{
    // The value is not kept in the table, so each GetTableInfo call asks for it again.
    const std::string path = GetSvrIniPath();
    if (path.empty())
        return kDefaultKickTime;
    return static_cast<int>(
        host::GetPrivateProfileInt("SoloAlone", "KickTime", kDefaultKickTime, path.c_str()));
}

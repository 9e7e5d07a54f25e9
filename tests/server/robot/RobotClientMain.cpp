// robot_client [hall fields]: a client that plays by itself, for runs of the whole chain before
// the real client can play a round. The hall simulator starts it as it starts pxjt, with the
// hall's start fields as one argument; it takes that chair at the game server (through a real
// client socket and the key table GameKeyTable.bin of its data folder), plays as the robots do
// until a game ends the round, and exits 0; anything else exits 1 with the reason on stderr.
// Like the real client it quits when the hall goes away (its parent process ends).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "frame/core/HallRecords.h"
#include "host/Paths.h"
#include "server/ServerConfig.h"
#include "tests/support/ServerFixture.h"

int main(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!line.empty())
            line += ' ';
        line += argv[i];
    }
    HallStartFields fields;
    if (ParseHallLine(line, &fields) != HallLineResult::kOk || fields.port <= 0) {
        std::fprintf(stderr, "robot_client: not a hall line with a port: %s\n", line.c_str());
        return 2;
    }
    const char* folder = std::getenv("LM_DATA_DIR");
    const std::string keyPath = host::JoinPath(folder && *folder ? folder : ".", "GameKeyTable.bin");
    std::string keys;
    if (!host::ReadWholeFile(keyPath, &keys) || keys.size() != static_cast<size_t>(kKeyTableSize)) {
        std::fprintf(stderr, "robot_client: no key table of %d bytes in %s\n", kKeyTableSize,
                     keyPath.c_str());
        return 2;
    }
    // Games enough for any round; the round's end stops it first.
    lmtest::RobotClient robot(fields.userId, fields.tableNo, fields.chair, 1000, true);
    robot.SetKeyTable(std::vector<uint8_t>(keys.begin(), keys.end()));
    const pid_t hall = getppid();
    robot.Start(fields.port);
    for (int waited = 0; !robot.Wait(100); waited += 100) {
        if (getppid() != hall) {
            std::printf("robot_client: the hall ended\n");
            return 0;  // the robot leaves its seat as it goes
        }
        if (waited > 15 * 60 * 1000) {
            std::fprintf(stderr, "robot_client: the round did not end\n");
            return 1;
        }
    }
    const bool roundOver = !robot.Results().empty() && robot.Results().back().roundOver == 1;
    std::printf("robot_client: %zu games, %s\n", robot.Results().size(),
                !robot.Error().empty() ? robot.Error().c_str()
                : roundOver            ? "the round is over"
                                       : "no round's end");
    return robot.Error().empty() && roundOver ? 0 : 1;
}

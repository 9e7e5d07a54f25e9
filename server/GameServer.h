#pragma once
// CGameServer: the local game server. One thread runs one loop over host sockets: it accepts
// clients, reads their streams (CServerStream), answers the requests whose response-wanted flag
// is set, pushes notifications, and drives the tables: a table per four seats on CGameLogic,
// robots that fill empty seats after a wait, robot play for seats whose clock ran out or whose
// client went away.
//
// Index: records | the class (life, loop, requests, tables) | fields
//
// A fault in one client's stream or a bad request touches only that client: a stream fault
// closes its connection, a bad body gets an error code (or a log line when no reply is wanted)
// and changes nothing.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/Win32Types.h"
#include "rules/GameLogic.h"
#include "server/ServerConfig.h"
#include "server/ServerStream.h"

// The server's form of a player in notifications and replies.
struct ServerPlayerInfo {
    int32_t userId;
    uint32_t flags;  // bit 0: a robot
    int32_t status;
    int32_t tableNo;
    int32_t chair;
    int32_t valueA;
    int32_t valueB;
    int32_t speed;
    int32_t character;
    char nickname[32];
    char secondName[16];
    int32_t silver;
    int32_t levelId;
    int32_t score;
    int32_t disconnections;
    int32_t won;
    int32_t lost;
    int32_t drawn;
    int32_t played;
    int32_t experienceSeconds;
    uint8_t carried[16];
};
static_assert(sizeof(ServerPlayerInfo) == 136, "a player record is 136 bytes");

class CGameServer {
public:
    static constexpr int kSeats = 4;
    static constexpr size_t kSendCap = 8u << 20;  // a client that reads nothing is dropped here
    static constexpr size_t kMaxClients = 1000;   // below the descriptors a process may hold

    explicit CGameServer(ServerConfig config);
    ~CGameServer();
    CGameServer(const CGameServer&) = delete;
    CGameServer& operator=(const CGameServer&) = delete;

    // Binds and listens; the port actually bound (the ini's, or a free one for 0), 0 on failure.
    int Listen();
    int Port() const { return m_port; }
    // Runs the loop until Stop (any thread).
    void Run();
    void Stop() { m_stop.store(true); }

    // Handles one request as the loop does, for a client that exists only in memory: the reply
    // (when wanted) and notifications go to that client's pending bytes. The fuzz target uses it.
    int AddMemoryClient();
    void FeedMemoryClient(int clientId, const uint8_t* data, size_t size);
    size_t PendingBytes(int clientId) const;
    bool ClientOpen(int clientId) const;

    // Counters for tests.
    int GamesFinished() const { return m_gamesFinished; }

private:
    struct Account {
        int32_t userId = 0;
        char nickname[32] = {};
        int32_t silver = 0;
        int32_t score = 0;
        int64_t safeBox = 0;
        int32_t movedToday = 0;
        int64_t movedMonth = 0;
        int32_t giftGamesLeft = 0;
        int32_t subsidyLeft = 0;
        int32_t protectionFailures = 0;
        uint32_t firstProtectionFailure = 0;  // tick of the first failure of the current run
        uint32_t lastTableChange = 0;
        bool changedTable = false;
        // The sign-in offer: days claimed and the day of the last claim.
        int32_t signInClaimed = 0;
        int32_t signInLastDay = 0;
        int32_t tickets = 0;  // exchange tickets won
    };
    struct Client {
        int id = 0;
        host::SOCKET socket = host::INVALID_SOCKET;  // INVALID for a memory client
        std::unique_ptr<CServerStream> stream;
        std::vector<uint8_t> out;
        size_t outSent = 0;
        std::string name;  // for the log: "#id"
        int32_t userId = 0;
        int table = -1;
        int chair = -1;
        bool onlooker = false;
        bool closing = false;
        int32_t matchUser = 0;  // the account of this client's match login
        // The number of the last protection query, good for one take.
        int32_t protectionNumber = 0;
        bool protectionNumberSet = false;
        // An onlooker: the user of the watched seat who let it see the hand (0: not allowed).
        int32_t lookOnGrantedBy = 0;
    };
    struct Seat {
        int32_t userId = 0;  // 0: empty
        int clientId = 0;    // 0: no connected client (a robot, or a client gone away)
        bool robot = false;
        bool ready = false;
        uint32_t seatedTick = 0;
        ServerPlayerInfo info{};
        // What happened at the seat during the current game, logged at its end.
        int throws = 0;
        int passes = 0;
        int playedFor = 0;   // turns the server played for a player's seat
        int refused = 0;     // refused requests of the seat's client
        int robotTurns = 0;  // a robot's turns, for its chat lines
    };
    struct Table {
        int number = 0;
        std::unique_ptr<CGameLogic> logic;
        Seat seats[kSeats];
        std::vector<int> onlookers;  // client ids
        bool playing = false;
        uint32_t robotDue = 0;   // when robots fill the empty seats (0: not waiting)
        uint32_t actionDue = 0;  // when the robot play of the current seat happens
        bool actionPending = false;
        uint32_t turnDeadline = 0;  // a client seat's clock
        bool turnRunning = false;
        bool match = false;      // a table of the running match
        int matchGamesLeft = 0;  // its games still to play
        int games = 0;           // games started at the table, for the log
        // The round's games so far: each pair's points (seats 0 and 2, seats 1 and 3).
        std::vector<std::pair<int32_t, int32_t>> roundPoints;
    };
    struct DelayedReply {
        uint32_t due = 0;
        int clientId = 0;
        int32_t serial = 0;
        int32_t code = 0;
        std::vector<uint8_t> body;
    };
    struct Answer {
        int32_t code = 0;
        std::vector<uint8_t> body;
        bool none = false;  // the request takes no reply at all
    };

    // ---- loop ------------------------------------------------------------------------------
    void AcceptAll();
    void ReadClient(Client& client);
    void WriteClient(Client& client);
    void CloseClient(int clientId, const char* why);
    void RunTimers();
    uint32_t NextTimerWait(uint32_t now) const;
    Client* FindClient(int clientId);
    const Client* FindClient(int clientId) const;

    // ---- requests --------------------------------------------------------------------------
    void HandleRequest(Client& client, const ServerRequest& request);
    Answer Dispatch(Client& client, const ServerRequest& request);
    void SendAnswer(Client& client, const ServerRequest& request, Answer answer);
    void Reply(Client& client, int32_t serial, int32_t code, const std::vector<uint8_t>& body);
    void Notify(int clientId, int32_t id, const void* body, int length);
    void NotifyTable(Table& table, int32_t id, const void* body, int length, int exceptClient);
    Account& AccountOf(int32_t userId);
    Answer EnterGame(Client& client, const std::vector<uint8_t>& body);
    Answer SafeBoxRequest(Client& client, int32_t id, const std::vector<uint8_t>& body);
    // Whether the 24-byte text field holds the digest of the configured password and number.
    bool DigestMatches(int32_t digest, int32_t number) const;
    // kind: the safe-box notice's, kSilverTaken or kSilverDeposited.
    void NotifySeatSilver(Client& client, int32_t silver, int32_t kind, int32_t amount);
    Answer SubsidyRequest(Client& client, int32_t id, const std::vector<uint8_t>& body);
    Answer ChatText(Client& client, const std::vector<uint8_t>& body);
    // 211200 to the whole table: a player's line (kind 8) of at most 57 bytes.
    void SayAtTable(Table& table, int32_t userId, int chair, const uint8_t* text, size_t maxBytes);
    // Every robotChatTurns of a robot's turns, the next of the configured lines.
    void RobotChat(Table& table, int seat);
    Answer Relay(Client& client, int32_t id, int32_t asId, const std::vector<uint8_t>& body, size_t minimum);
    Answer ChangeTable(Client& client);
    // Logs the refusal and counts it at the client's seat.
    Answer Refuse(Client& client, int32_t id, int32_t code, const char* why);
    // ---- look-on and game messages (GameServerMessages.cpp) ----
    Answer AskToViewCards(Client& client, const std::vector<uint8_t>& body);
    Answer SetLookOnPermission(Client& client, const std::vector<uint8_t>& body);
    Answer GameMessage(Client& client, const std::vector<uint8_t>& body);
    // 229580 with the chair's hand to one onlooker.
    void SendSeatCards(Table& table, int chair, int onlookerClient);
    // At a deal: the hands to the onlookers whose permission still stands.
    void SendSeatCardsToOnlookers(Table& table);
    // ---- sign-in and exchange activity (GameServerOffers.cpp) ----
    // The account's state (id 19840344 after a seat was taken, 19840343 after a claim).
    void SendSignInState(Client& client, int32_t id);
    // A 19840343 claim (chair already checked): the next day's reward, the state back to it alone.
    Answer ClaimSignIn(Client& client);
    // 400003: 400001 with the activity, no reply body.
    Answer ExchangeTickets(Client& client, const std::vector<uint8_t>& body);
    // After a game: 400002 with the tickets to each connected winner.
    void AwardTickets(Table& table, const GameResult& result);
    // ---- match (GameServerMatch.cpp) ----
    Answer MatchLogin(Client& client, const std::vector<uint8_t>& body);  // logs the answer
    Answer MatchLoginReply(Client& client, const std::vector<uint8_t>& body);
    Answer SignUp(Client& client, bool signUp, const std::vector<uint8_t>& body);
    // 211242 {count} to every client waiting in the match.
    void SendSignUpCount();
    int32_t MatchSecondsLeft() const;
    // At the start time: the begin to the signed-up clients, or the cancel when too few.
    void RunMatchStart(uint32_t now);
    // The scripted course's next step when due.
    void RunMatchScript(uint32_t now);
    // The signed-up accounts by score, best first.
    std::vector<int32_t> MatchStandings();
    void NotifyMatchPlayers(int32_t id, const std::vector<uint8_t>& body);
    // The begin of a played match: tables of four from the connected signed-up clients (robots
    // fill the rest), their chair records, and the first games.
    void FormMatchTables();
    // After a game at a match table: the ranks to every player, the next game or the table's end.
    void AfterMatchGame(Table& table);
    // A match table has played its games (or lost its players); the last one ends the match.
    void MatchTableDone();
    std::vector<uint8_t> MatchChairsBody(const std::vector<int32_t>& users, int32_t round) const;
    std::vector<uint8_t> MatchRanksBody();
    // 211190, then each player's 211191 and 211410.
    void SendMatchEnd();
    Answer ThrowCards(Client& client, const std::vector<uint8_t>& body);
    Answer PassTurn(Client& client, const std::vector<uint8_t>& body);
    Answer Ready(Client& client, const std::vector<uint8_t>& body);
    void Leave(Client& client, bool announced);

    // ---- tables ----------------------------------------------------------------------------
    Table* TableOf(const Client& client);
    bool SeatPlayer(Table& table, int chair, Client& client, const char* nickname);
    void SeatRobots(Table& table);
    void FreeSeat(Table& table, int chair);
    void ResetTable(Table& table);
    void SendReadyNotice(Table& table, int chair);
    void TryStart(Table& table);
    void ScheduleTurn(Table& table);
    void PlayForSeat(Table& table, int seat);
    bool ApplyThrow(Table& table, ThrowRequest& request);
    void ApplyPass(Table& table, PassRequest& pass);
    void FinishGame(Table& table);
    // The game's pair points added to the round's, into the result and the table's records.
    void RecordRoundPoints(Table& table, GameResult& result);
    bool HasConnectedPlayer(const Table& table) const;
    ServerPlayerInfo RecordFor(const Table& table, int chair) const;

    ServerConfig m_config;
    std::mt19937 m_protectionRandom{std::random_device{}()};
    std::atomic<bool> m_stop{false};
    host::SOCKET m_listener = host::INVALID_SOCKET;
    int m_port = 0;
    int m_nextClientId = 1;
    std::map<int, Client> m_clients;
    std::map<int32_t, Account> m_accounts;
    std::vector<Table> m_tables;
    std::deque<DelayedReply> m_delayed;
    // While a request is handled, notifications to its sender wait until its reply is queued.
    int m_holdClient = 0;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> m_held;
    int m_gamesFinished = 0;
    size_t m_robotChatNext = 0;
    std::set<int32_t> m_signedUp;
    uint32_t m_matchStartTick = 0;
    uint32_t m_matchBegunTick = 0;
    bool m_matchBegun = false;
    bool m_matchCancelled = false;
    int m_matchTablesPlaying = 0;
    int m_scriptStep = 0;
    uint32_t m_scriptDue = 0;
};

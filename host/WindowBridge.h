// Windows of other processes: exported window handles, posts and WM_COPYDATA between processes,
// and FindWindow across processes (the stand-in for USER32's process-wide window handles).
//
// Index: the runtime folder - exporting a window - the record format - the log.
//
// Model. A window created with WS_EX_EXPORTED gets a handle from its own range (kExportedBase + n)
// instead of the process-local range. The handle is claimed by an exclusive bind of the
// SOCK_SEQPACKET endpoint `<folder>/<handle>.sock`; a file there whose connect is refused is left
// by a process that died and is reclaimed under an flock of the folder, so two live processes
// never hold the same handle. With WS_EX_EXPORTCLASS too, `<folder>/class.<name>` links to the
// endpoint, so FindWindow of that class name finds the window from other processes. Both files
// go when the window is destroyed.
//
// One bridge thread per process accepts and reads the endpoints' connections. A post record
// becomes a PostMessage to the window; a copydata record becomes a SendMessageTimeout of
// WM_COPYDATA to the window's owner thread (COPYDATASTRUCT over the received bytes), answered by
// an ack record with the window procedure's answer.
//
// The functions of host/Window.h act on handles of other processes as follows:
//   PostMessage         sends a post record (FALSE when the endpoint is gone).
//   SendMessageTimeout  WM_COPYDATA only: sends a copydata record and waits for the ack within
//                       the time-out, handling messages sent to the calling thread meanwhile
//                       (unless SMTO_BLOCK); a dead endpoint fails at once. Other messages to
//                       other processes are refused (0), since their words may be addresses.
//   SendMessage         as SendMessageTimeout with INFINITE.
//   IsWindow            TRUE while the endpoint accepts connections.
//   GetWindowThreadId   0.
//   FindWindow          a class with no local window falls back to the class link, when the
//                       link's endpoint answers and no title is asked (titles stay local).
// Posts from one thread to one window arrive in order. Message words are 64-bit on the wire;
// a posted system message below WM_USER (other than WM_NULL and WM_CLOSE) is refused on
// arrival, as its words would be taken as addresses.
//
// Peers of another user id are refused both ways (SO_PEERCRED). A short, oversized or unknown
// record closes that connection with one log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/Win32Types.h"

namespace host {

// ---- the runtime folder --------------------------------------------------------------------
// The folder of the endpoints: SetWindowFolder, else env LM_WINDOW_DIR, else
// $XDG_RUNTIME_DIR/pxjt-windows, else /tmp/pxjt-windows-<uid>. Created with mode 0700 when
// missing (its parent must exist).
std::string GetWindowFolder();
// Replaces the folder for windows exported and handles looked up from now on ("" returns to the
// default). Windows already exported keep their endpoints.
void SetWindowFolder(const std::string& folder);
// Creates the folder when missing and checks it: a directory (not a link) of the calling
// user with no group or other permission bits. FALSE (with a reason) otherwise; nothing is
// exported into a refused folder.
bool CheckWindowFolder(const std::string& folder, std::string* why = nullptr);

// ---- exporting a window --------------------------------------------------------------------
// Extended styles of host's own (no Windows meaning): give to CreateEx / CreateWindowEx. The
// creation fails when the handle cannot be claimed (folder refused, socket error).
constexpr DWORD WS_EX_EXPORTED = 0x40000000;     // a handle reachable from other processes
constexpr DWORD WS_EX_EXPORTCLASS = 0x80000000;  // and its class found by other processes

constexpr HWND kExportedBase = 0x40000000;
constexpr HWND kExportedLast = 0x7FFFFFFF;  // handles stay positive int32
inline bool IsExportedHandle(HWND hwnd)
{
    return hwnd > kExportedBase && hwnd <= kExportedLast;
}
// The endpoint file of a handle in the current folder.
std::string WindowEndpointPath(HWND hwnd);

// ---- the record format ---------------------------------------------------------------------
// One record per SOCK_SEQPACKET message, little-endian: the header, then payloadLength bytes.
enum class BridgeKind : std::uint32_t { kPost = 1, kCopyData = 2, kAck = 3 };

constexpr std::uint32_t kBridgeMagic = 0x4C4D5742;  // "BWML" in memory order
constexpr std::size_t kBridgeMaxRecord = 256 * 1024;

struct BridgeRecordHeader {
    std::uint32_t magic;          // kBridgeMagic
    std::uint32_t kind;           // BridgeKind
    std::uint32_t message;        // post: the message; copydata: WM_COPYDATA; ack: 0
    std::uint32_t payloadLength;  // bytes after the header (copydata only; 0 otherwise)
    std::uint32_t serial;         // copydata: the sender's number, echoed by its ack
    std::uint32_t timeoutMs;      // copydata: how long the sender waits (the receiver waits no longer)
    std::int64_t wParam;          // ack: 1 when the window procedure ran, else 0
    std::int64_t lParam;          // ack: the answer
    std::uint64_t dwData;         // copydata: COPYDATASTRUCT::dwData
};
static_assert(sizeof(BridgeRecordHeader) == 48, "bridge record header is 48 bytes on the wire");
constexpr std::size_t kBridgeMaxPayload = kBridgeMaxRecord - sizeof(BridgeRecordHeader);

struct BridgeRecord {
    BridgeRecordHeader header{};
    const unsigned char* payload = nullptr;  // inside the decoded bytes
};

// Checks one received record: its length against the header, the magic, the kind, and the
// fields each kind allows. FALSE with a reason for the log.
bool DecodeBridgeRecord(const unsigned char* data, std::size_t size, BridgeRecord* out, std::string* why);
// The bytes of a record (payload may be null when length is 0).
std::vector<unsigned char> EncodeBridgeRecord(const BridgeRecordHeader& header, const void* payload);

// ---- the log -------------------------------------------------------------------------------
// Where the bridge's lines go (refused peers, bad records, refused folders). The default writes
// "window bridge: <line>" to stderr. Called from any thread, one call per line.
using BridgeLogSink = std::function<void(const std::string& line)>;
void SetBridgeLogSink(BridgeLogSink sink);

}  // namespace host

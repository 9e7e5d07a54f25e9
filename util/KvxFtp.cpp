/*
 * Uploads one file on a worker thread and hands the outcome to a window. StartFtpUpload checks the
 * remote texts, fills a heap block and starts FtpUploadThread, which runs FtpUploadFile and posts
 * the block back. The block has one owner at a time: the starter, then the worker, then the
 * receiver of the message. Port and mode are process-wide atomics read when the upload begins, not
 * when it is requested.
 */
#include "util/KvxFtp.h"

#include <atomic>
#include <cstring>
#include <string>

#include "host/Transfer.h"
#include "host/Window.h"
#include "util/KvxLog.h"

namespace {

std::atomic<int> g_port{21};
std::atomic<bool> g_active{true};

// Null text is stored as an empty string. Text that does not fit is refused rather than cut: a
// 64-byte field takes at most 63 characters.
bool CopyField(char* field, size_t size, const char* text)
{
    const char* t = text ? text : "";
    const size_t n = std::strlen(t);
    if (n >= size)
        return false;
    std::memcpy(field, t, n + 1);
    return true;
}

void Wipe(char* field, size_t size)
{
    // Volatile, so that the compiler keeps these writes although the memory may be freed right
    // afterwards.
    volatile char* p = field;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

}  // namespace

void KvxSetFtpPort(int port)
{
    g_port.store(port);
}
int KvxGetFtpPort()
{
    return g_port.load();
}
void KvxSetFtpActiveMode(bool active)
{
    g_active.store(active);
}

bool KvxFtpRemoteTextAcceptable(const char* text)
{
    if (!text)
        return true;
    const std::string t = text;
    // Unsigned, so bytes from 0x80 up, as in double-byte names, are not taken for negative values
    // below 0x20.
    for (unsigned char c : t)
        if (c < 0x20 || c == 0x7F)
            return false;
    // ".." as a whole component, with either separator.
    size_t at = 0;
    // Only a whole component counts: "a/../b" is refused, "a..b" passes. After a trailing
    // separator, at equals the size and the last part is empty.
    while (at <= t.size()) {
        const size_t end = t.find_first_of("/\\", at);
        const std::string part = t.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part == "..")
            return false;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return true;
}

void KvxFreeFtpUpload(FtpUploadParams* params)
{
    if (!params)
        return;
    Wipe(params->password, sizeof params->password);
    delete params;
}

host::ThreadHandlePtr StartFtpUpload(const char* localPath, const char* server, const char* remoteDirectory,
                                     const char* remoteName, const char* user, const char* password,
                                     host::HWND window, host::UINT message)
{
    if (!KvxFtpRemoteTextAcceptable(remoteDirectory) || !KvxFtpRemoteTextAcceptable(remoteName))
        return nullptr;
    auto* params = new FtpUploadParams;
    std::memset(params, 0, sizeof *params);
    params->window = window;
    params->message = message;
    if (!CopyField(params->localPath, sizeof params->localPath, localPath) ||
        !CopyField(params->server, sizeof params->server, server) ||
        !CopyField(params->remoteDirectory, sizeof params->remoteDirectory, remoteDirectory) ||
        !CopyField(params->remoteName, sizeof params->remoteName, remoteName) ||
        !CopyField(params->user, sizeof params->user, user) ||
        !CopyField(params->password, sizeof params->password, password)) {
        // Wipes the password too, if it was already copied.
        KvxFreeFtpUpload(params);
        return nullptr;
    }
    host::ThreadHandlePtr thread = host::StartThread([params] { return FtpUploadThread(params); });
    // Only a failed start leaves the block to this function; a running worker may already have
    // freed it.
    if (!thread)
        KvxFreeFtpUpload(params);
    return thread;
}

int FtpUploadFile(FtpUploadParams* params)
{
    if (!params)
        return 0;
    // Joined without adding a separator, so the directory must bring its own: "replays/" and
    // "a.rep" give "replays/a.rep".
    const std::string remote = std::string(params->remoteDirectory) + params->remoteName;
    if (remote.size() > 259 || remote.empty())
        return 0;
    host::FtpUploadRequest request;
    request.server = params->server;
    request.port = g_port.load();
    request.user = params->user;
    request.password = params->password;
    request.remotePath = remote;
    request.localPath = params->localPath;
    request.activeMode = g_active.load();
    std::string error;
    const bool ok = host::FtpPutFile(request, &error);
    // The request's password text is overwritten whether or not the transfer succeeded.
    Wipe(&request.password[0], request.password.size());
    if (!ok)
        KvxLog("ftp upload to %s failed: %s", params->server, error.c_str());
    return ok ? 1 : 0;
}

namespace {
// Goes along with the posted result; it frees the block whose address wParam carries.
void FreeUploadPost(host::UINT, host::WPARAM wParam, host::LPARAM)
{
    KvxFreeFtpUpload(reinterpret_cast<FtpUploadParams*>(wParam));
}
}  // namespace

host::DWORD FtpUploadThread(FtpUploadParams* params)
{
    const int result = FtpUploadFile(params);
    Wipe(params->password, sizeof params->password);
    // Set on failure as well, and before the post, because afterwards the receiver may free the
    // block at any time.
    params->done = 1;
    if (params->window && host::PostMessage(params->window, params->message,
                                            reinterpret_cast<host::WPARAM>(params), result, FreeUploadPost))
        return 0;
    KvxFreeFtpUpload(params);
    return 0;
}

#pragma once
// The FTP upload of one file on a worker thread (the frame uploads a saved replay with it).
// The result is posted to the window as (message, wParam = the parameter block, lParam = 1 or
// 0); the receiver frees the block with KvxFreeFtpUpload. Without a window the worker frees it.
// The password is wiped from the block once the upload has ended; credentials are never logged.

#include <cstdint>

#include "host/Thread.h"
#include "host/Win32Types.h"

struct FtpUploadParams {
    host::HWND window;
    host::UINT message;
    int32_t reserved;
    int32_t done;  // 1 once the upload has ended
    char server[64];
    char remoteDirectory[260];
    char remoteName[260];
    char localPath[260];
    char user[32];
    char password[32];
};

// The server's port (21) and mode (active) are settings, so that tests may use another server.
void KvxSetFtpPort(int port);
int KvxGetFtpPort();
void KvxSetFtpActiveMode(bool active);

// Copies the six texts (each must fit its field with its NUL) and starts the worker. Null when
// a text does not fit, the remote name or folder holds a control character or "..", or the
// thread cannot start.
host::ThreadHandlePtr StartFtpUpload(const char* localPath, const char* server, const char* remoteDirectory,
                                     const char* remoteName, const char* user, const char* password,
                                     host::HWND window, host::UINT message);
// The worker: FtpUploadFile, done = 1, then the post (or the block freed). Exit code 0.
host::DWORD FtpUploadThread(FtpUploadParams* params);
// 1 when the file went to remote directory + remote name (one path of at most 259 characters).
int FtpUploadFile(FtpUploadParams* params);
void KvxFreeFtpUpload(FtpUploadParams* params);
// Whether a remote folder or name may be used: no control characters, no ".." component.
bool KvxFtpRemoteTextAcceptable(const char* text);

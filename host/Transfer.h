#pragma once
// FTP and HTTP transfers: the stand-in for MFC's CInternetSession, CFtpConnection::PutFile and
// the session's OpenURL, on libcurl. Calls block their thread (run them on a worker); nothing
// here logs, and credentials travel only in the transfer itself, never in a URL or a message.

#include <string>

#include "host/Win32Types.h"

namespace host {

struct FtpUploadRequest {
    std::string server;  // host name or dotted address
    int port = 21;
    std::string user;  // empty: the server's anonymous login
    std::string password;
    std::string remotePath;   // relative to the login folder; '/' separates folders
    std::string localPath;    // a system path
    bool activeMode = true;   // PORT (the client listens), as the Windows session did; else PASV
    DWORD timeoutMs = 30000;  // the whole transfer
};

// Puts one local file on the server, byte for byte (binary type). False on any failure (no
// connection, refused login, a refused or broken transfer, a missing local file); *error then
// says why, without the credentials.
bool FtpPutFile(const FtpUploadRequest& request, std::string* error = nullptr);

// Fetches an http(s) URL. True when a response came (any status; *status holds it), the body
// in *body; at most maxBytes are kept (a longer body fails).
bool HttpGet(const std::string& url, std::string* body, long* status, DWORD timeoutMs = 15000,
             size_t maxBytes = 16u << 20, std::string* error = nullptr);

}  // namespace host

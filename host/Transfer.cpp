/*
 * Runs blocking FTP uploads and HTTP downloads, each on its own libcurl easy handle. Both public
 * functions check their arguments, make sure libcurl is initialised, set the options, perform the
 * transfer and free the handle before turning the result code into a bool and an optional message.
 * Downloaded bytes pass through WriteBody into the caller's string, and a Sink carries the size
 * limit in and the overflow flag back.
 */
#include "host/Transfer.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "host/Paths.h"

namespace host {
namespace {

// With call_once, threads that start their first transfers together wait until the one
// initialisation has finished.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Finds bytes below 0x20 and 0x7F. CR and LF matter most, since they end a command line in FTP.
// The unsigned type keeps bytes from 0x80 up, as in non-ASCII names, from comparing as negative.
bool HasControl(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Each folder and the name escaped on its own, so that no byte of a name changes the URL.
std::string EscapedPath(CURL* curl, const std::string& path)
{
    // For example, "a b/c#1" becomes "a%20b/c%231": the slash stays a separator, while the space
    // and the # are escaped.
    std::string out;
    size_t at = 0;
    // The <= admits one last empty part, so "a/" keeps its trailing slash and the loop then ends
    // at the break.
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        // Length 0 makes libcurl call strlen, which gives 0 for an empty part as well.
        char* escaped = curl_easy_escape(curl, part.c_str(), static_cast<int>(part.size()));
        if (escaped) {
            out += escaped;
            curl_free(escaped);
        }
        if (slash == std::string::npos)
            break;
        out += '/';
        at = slash + 1;
    }
    return out;
}

// libcurl reports a refused chunk as a general write error; the overflow flag lets HttpGet name
// the real reason.
struct Sink {
    std::string* body;
    size_t maxBytes;
    bool overflow = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > sink->maxBytes) {
        sink->overflow = true;
        // Taking fewer bytes than offered makes libcurl stop the transfer. A chunk is refused
        // whole: with a limit of 10 and 8 bytes held, a chunk of 4 leaves the body at 8.
        return 0;
    }
    sink->body->append(data, n);
    return n;
}

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

}  // namespace

bool FtpPutFile(const FtpUploadRequest& request, std::string* error)
{
    // The server name is pasted into the URL unescaped, so characters that would start a port,
    // path or user part are refused.
    if (request.server.empty() || HasControl(request.server) ||
        request.server.find_first_of("/@:[]") != std::string::npos || HasControl(request.user) ||
        HasControl(request.password) || HasControl(request.remotePath) || request.remotePath.empty() ||
        request.port <= 0 || request.port > 65535) {
        SetError(error, "invalid upload request");
        return false;
    }
    FILE* file = std::fopen(ToNativePath(request.localPath).c_str(), "rb");
    if (!file) {
        SetError(error, "cannot open the local file");
        return false;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    // Back to the start, because the upload reads from the current position.
    std::fseek(file, 0, SEEK_SET);
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        std::fclose(file);
        SetError(error, "no transfer session");
        return false;
    }
    const std::string url = "ftp://" + request.server + ":" + std::to_string(request.port) + "/" +
                            EscapedPath(curl, request.remotePath);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    // Given as options, the user name and password need no URL escaping.
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.empty() ? "anonymous" : request.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // With no read function set, libcurl reads this FILE* with fread, so the file stays open until
    // the transfer is over.
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size < 0 ? 0 : size));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The asterisk matches every host, so proxy settings from the environment are ignored too.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    // "-" selects active mode with the machine's default address; without this option libcurl uses
    // passive mode.
    if (request.activeMode)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    std::fclose(file);
    if (rc != CURLE_OK) {
        SetError(error, curl_easy_strerror(rc));
        return false;
    }
    return true;
}

bool HttpGet(const std::string& url, std::string* body, long* status, DWORD timeoutMs, size_t maxBytes,
             std::string* error)
{
    if (!body || HasControl(url) || !(url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0)) {
        SetError(error, "invalid URL");
        return false;
    }
    // A failed transfer can leave the chunks received before the failure in the body.
    body->clear();
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        SetError(error, "no transfer session");
        return false;
    }
    Sink sink{body, maxBytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, so the allowed schemes are set for their targets as well as for the
    // first URL.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    const CURLcode rc = curl_easy_perform(curl);
    // Read before the cleanup, which frees the handle holding it. It stays 0 when no response
    // came, and the caller gets it on failure too. A 404 still counts as success.
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    if (status)
        *status = code;
    if (rc != CURLE_OK) {
        SetError(error, sink.overflow ? "response too long" : curl_easy_strerror(rc));
        return false;
    }
    return true;
}

}  // namespace host

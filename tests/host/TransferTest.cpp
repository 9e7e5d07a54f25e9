// HTTP fetches against Python's http.server on loopback; refused URLs; FTP requests that are
// refused before anything is sent; an anonymous upload to vsftpd (an account's upload runs
// against vsftpd in FtpNet).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "host/Paths.h"
#include "host/Transfer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProxyLauncher.h"

TEST(TransferNet, HttpGetFetchesBodiesAndStatusesAndCapsTheSize)
{
    const std::string python = lmtest::FindTool("/usr/bin/python3");
    // A machine without Python skips the test instead of failing it.
    if (python.empty())
        GTEST_SKIP() << "python3 is not installed";
    const std::string folder = lmtest::TestDataFolder();
    // The body is far above the 1000 byte limit used below, yet has to arrive whole when no limit
    // is passed.
    const std::string body(50000, 'n');
    ASSERT_TRUE(lmtest::WriteTextFile(folder + "notice.txt", body));
    const int port = lmtest::PickFreePort();
    lmtest::ChildProcess server;
    ASSERT_TRUE(server.Start(
        {python, "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder, std::to_string(port)},
        folder + "http.log"));
    // The child needs time to start listening. If it never does, its log is printed as the reason.
    ASSERT_TRUE(lmtest::WaitForPort(port, 8000)) << lmtest::ReadTextFile(folder + "http.log");
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    std::string got;
    long status = 0;
    ASSERT_TRUE(host::HttpGet(base + "notice.txt", &got, &status));
    EXPECT_EQ(200, status);
    EXPECT_EQ(body, got);
    // An error page is still a completed fetch: the return value says that an answer came, and the
    // status says which. Callers have to check both.
    ASSERT_TRUE(host::HttpGet(base + "missing.txt", &got, &status));
    EXPECT_EQ(404, status);
    std::string error;
    // The last numbers are a timeout of 5000 ms and a limit of 1000 bytes, which the 50000 byte
    // body exceeds.
    EXPECT_FALSE(host::HttpGet(base + "notice.txt", &got, &status, 5000, 1000, &error));
    EXPECT_EQ("response too long", error);
    server.Stop();
    // With the server stopped nothing listens on the port, so there is no answer and the call
    // fails.
    EXPECT_FALSE(host::HttpGet(base + "notice.txt", &got, &status, 2000));
}

TEST(TransferNet, RefusedUrlsAndRequests)
{
    std::string got;
    long status = 0;
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "http://a/\r\nX: y", ""})
        EXPECT_FALSE(host::HttpGet(url, &got, &status, 1000)) << url;
    host::FtpUploadRequest request;
    // Server and path are well formed here, so the missing local file is the only reason to fail.
    request.server = "127.0.0.1";
    request.remotePath = "a.bin";
    request.localPath = "/nonexistent";
    std::string error;
    EXPECT_FALSE(host::FtpPutFile(request, &error));
    EXPECT_EQ("cannot open the local file", error);
    // The local file is still missing, yet the error is now about the request: the server name is
    // checked before the file is opened.
    for (const char* server : {"", "user@host", "host/x", "h\r\nost"}) {
        request.server = server;
        EXPECT_FALSE(host::FtpPutFile(request, &error)) << server;
        EXPECT_EQ("invalid upload request", error);
    }
    request.server = "127.0.0.1";
    // FTP commands end at a line break, so this path would send a second command after the first.
    request.remotePath = "a\r\nDELE b";
    EXPECT_FALSE(host::FtpPutFile(request, &error));
}

// An anonymous login (no user) putting a file whose system path is GBK text: the local file is
// found under its native name and arrives byte for byte, in both modes.
TEST(TransferNet, AnonymousUploadOfAGbkNamedFileArrives)
{
    // The random part gives each run a server folder of its own, so an upload left from an earlier
    // run cannot pass for this one.
    const std::string root = lmtest::TestDataFolder() + "anonroot-" + lmtest::RandomHex(4) + "/";
    mkdir(root.c_str(), 0755);
    lmtest::AnonymousVsftpd server(root);
    if (server.Missing())
        GTEST_SKIP() << server.Why();
    ASSERT_TRUE(server.Ok()) << server.Why();

    std::string bytes;
    // The first 256 bytes already take every byte value, line ends included, so a text mode
    // transfer would show. The shifted part makes neighbouring blocks of 256 differ, which reveals
    // a lost or swapped block.
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>((i * 131) ^ (i >> 8));
    const std::string native = lmtest::TestDataFolder() + u8"录像-" + lmtest::RandomHex(4) + ".qzrep";
    ASSERT_TRUE(lmtest::WriteTextFile(native, bytes));

    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "passive");
        host::FtpUploadRequest request;
        request.server = "127.0.0.1";
        request.port = server.Port();
        // The file was created under its native UTF-8 name, while the request takes a system path
        // in GBK, hence the conversion.
        request.localPath = host::FromNativePath(native);
        // Each mode uploads to its own name, so the second check cannot pass on the file from the
        // first round.
        request.remotePath = active ? "a.qzrep" : "p.qzrep";
        request.activeMode = active;
        request.timeoutMs = 20000;
        std::string error;
        EXPECT_TRUE(host::FtpPutFile(request, &error)) << error;
        // A plain comparison keeps a failure from printing 70000 bytes twice.
        EXPECT_TRUE(lmtest::ReadTextFile(root + request.remotePath) == bytes) << "the upload differs";
    }
}

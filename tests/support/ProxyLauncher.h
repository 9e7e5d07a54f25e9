#pragma once
// Real proxies and servers from Debian for the network tests, each with its own configuration
// in a temporary folder, bound to 127.0.0.1 on a free port, stopped with the object. The
// machine's own services and configuration are never touched.

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace lmtest {

class LaunchedServer {
public:
    virtual ~LaunchedServer() = default;
    int Port() const { return port_; }
    // Why the server could not start (a missing package gives "<package> is not installed").
    const std::string& Why() const { return why_; }
    bool Ok() const { return port_ > 0; }
    // The package is absent (or the test lacks the rights it needs): the test is skipped.
    // Any other failure to come up is a test failure.
    bool Missing() const { return missing_; }

protected:
    bool Launch(const std::vector<std::string>& argv, int port, const std::string& name);
    ChildProcess process_;
    std::string folder_;
    int port_ = 0;
    std::string why_;
    bool missing_ = false;
};

// microsocks (SOCKS5), with -u/-P when a user is given.
class Microsocks : public LaunchedServer {
public:
    Microsocks(const std::string& user = "", const std::string& password = "");
};

// Dante's sockd: SOCKS4 and SOCKS5 with method none, or SOCKS5 with method username (system
// accounts) when requireUser is set. Connect, bind and bind replies are allowed on loopback.
class DanteServer : public LaunchedServer {
public:
    explicit DanteServer(bool requireUser);
};

// ssh -D: OpenSSH's dynamic forwarding (SOCKS4, SOCKS4a, SOCKS5) through an sshd of our own on
// loopback, with host and client keys made in the temporary folder.
class SshDynamicForward : public LaunchedServer {
public:
    SshDynamicForward();
    ~SshDynamicForward() override;

private:
    ChildProcess sshd_;
};

// tinyproxy with BasicAuth, CONNECT allowed to one port only.
class Tinyproxy : public LaunchedServer {
public:
    Tinyproxy(const std::string& user, const std::string& password, int connectPort);
};

// vsftpd for the given account, its files under root (active and passive mode allowed).
class Vsftpd : public LaunchedServer {
public:
    explicit Vsftpd(const std::string& user);
};

// vsftpd taking anonymous logins (any password) into root, uploads allowed there, running as the
// test's own user. vsftpd refuses to chroot an anonymous login into a folder it may write, so
// this one runs without the chroot (run_as_launching_user).
class AnonymousVsftpd : public LaunchedServer {
public:
    explicit AnonymousVsftpd(const std::string& root);
};

}  // namespace lmtest

#include "tests/support/ProxyLauncher.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lmtest {
namespace {

// The returned name ends in a slash, so callers append file names directly. Mode 0700 shuts other
// accounts out, which matters to a server that changes its user.
std::string NewFolder(const std::string& name)
{
    const std::string folder = TestDataFolder() + name + "-" + RandomHex(4) + "/";
    mkdir(folder.c_str(), 0700);
    return folder;
}

// Goes by the effective user, the one the child processes act as; an id without an account entry
// falls back to root.
std::string CurrentUser()
{
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "root";
}

}  // namespace

// Needs folder_ set beforehand, because the log goes there. When the port does not open in time,
// the log is copied into why_ and the process is stopped; port_ is set only on success.
bool LaunchedServer::Launch(const std::vector<std::string>& argv, int port, const std::string& name)
{
    if (!process_.Start(argv, folder_ + name + ".log")) {
        why_ = "cannot start " + argv[0];
        return false;
    }
    if (!WaitForPort(port, 8000)) {
        why_ = name + " did not come up: " + ReadTextFile(folder_ + name + ".log");
        process_.Stop();
        return false;
    }
    port_ = port;
    return true;
}

Microsocks::Microsocks(const std::string& user, const std::string& password)
{
    const std::string program = FindTool("microsocks");
    if (program.empty()) {
        why_ = "microsocks is not installed";
        missing_ = true;
        return;
    }
    folder_ = NewFolder("microsocks");
    const int port = PickFreePort();
    std::vector<std::string> argv = {program, "-i", "127.0.0.1", "-p", std::to_string(port)};
    // With an empty user the server asks for no login, and the password is ignored.
    if (!user.empty()) {
        argv.insert(argv.end(), {"-u", user, "-P", password});
    }
    Launch(argv, port, "microsocks");
}

DanteServer::DanteServer(bool requireUser)
{
    // Debian names Dante's server danted; upstream builds call it sockd.
    std::string program = FindTool("danted");
    if (program.empty())
        program = FindTool("sockd");
    if (program.empty()) {
        why_ = "dante-server is not installed";
        missing_ = true;
        return;
    }
    // Lack of root counts as missing, like an absent package, and not as a failed start.
    if (!IsRoot()) {
        why_ = "sockd needs root here (it checks system accounts)";
        missing_ = true;
        return;
    }
    folder_ = NewFolder("dante");
    const int port = PickFreePort();
    const std::string method = requireUser ? "username" : "none";
    // Clients may come from loopback only. The last rule is separate because a bindreply comes
    // from the remote host that answers a BIND, not from the client.
    const std::string conf = "logoutput: " + folder_ +
                             "sockd.out\n"
                             "internal: 127.0.0.1 port = " +
                             std::to_string(port) +
                             "\n"
                             "external: 127.0.0.1\n"
                             "clientmethod: none\n"
                             "socksmethod: " +
                             method +
                             "\n"
                             "user.privileged: root\n"
                             "user.unprivileged: nobody\n"
                             "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                             "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: bind connect }\n"
                             "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 command: bindreply }\n";
    WriteTextFile(folder_ + "sockd.conf", conf);
    // Without -D sockd stays in the foreground, so the child held by process_ is the server
    // itself.
    Launch({program, "-f", folder_ + "sockd.conf", "-p", folder_ + "sockd.pid", "-N", "1"}, port, "sockd");
}

// Two processes make this proxy: a private sshd, and an ssh client that logs in to it and offers
// SOCKS on a local port. Launch handles the client, so port_ is the SOCKS port and not that of
// sshd.
SshDynamicForward::SshDynamicForward()
{
    const std::string sshd = FindTool("sshd");
    const std::string ssh = FindTool("ssh");
    const std::string keygen = FindTool("ssh-keygen");
    if (sshd.empty()) {
        why_ = "openssh-server is not installed";
        missing_ = true;
        return;
    }
    if (ssh.empty() || keygen.empty()) {
        why_ = "openssh-client is not installed";
        missing_ = true;
        return;
    }
    // sshd refuses to start without its privilege-separation folder (normally made at boot).
    if (IsRoot())
        mkdir("/run/sshd", 0755);
    folder_ = NewFolder("sshd");
    const std::string hostKey = folder_ + "host_ed25519";
    const std::string clientKey = folder_ + "client_ed25519";
    // One key pair identifies the server, the other logs the client in. Both are made anew here,
    // so the account's own keys play no part.
    if (RunTool({keygen, "-q", "-t", "ed25519", "-N", "", "-f", hostKey}) != 0 ||
        RunTool({keygen, "-q", "-t", "ed25519", "-N", "", "-f", clientKey}) != 0) {
        why_ = "ssh-keygen failed";
        return;
    }
    WriteTextFile(folder_ + "authorized_keys", ReadTextFile(clientKey + ".pub"), 0600);
    const int sshPort = PickFreePort();
    // StrictModes is off because sshd would otherwise reject authorized_keys when a folder above
    // it is writable by others. Root may log in by key, since the tests may run as root, and TCP
    // forwarding must stay allowed for the client's -D to work.
    const std::string conf = "Port " + std::to_string(sshPort) +
                             "\n"
                             "ListenAddress 127.0.0.1\n"
                             "HostKey " +
                             hostKey +
                             "\n"
                             "PidFile " +
                             folder_ +
                             "sshd.pid\n"
                             "AuthorizedKeysFile " +
                             folder_ +
                             "authorized_keys\n"
                             "StrictModes no\n"
                             "PasswordAuthentication no\n"
                             "KbdInteractiveAuthentication no\n"
                             "PubkeyAuthentication yes\n"
                             "PermitRootLogin prohibit-password\n"
                             "UsePAM no\n"
                             "AllowTcpForwarding yes\n"
                             "AllowAgentForwarding no\n"
                             "X11Forwarding no\n";
    WriteTextFile(folder_ + "sshd_config", conf, 0600);
    // With -D sshd stays a child of the test, and -e sends its messages to stderr instead of the
    // system log, for the reason given below.
    if (!sshd_.Start({sshd, "-D", "-e", "-f", folder_ + "sshd_config"}, folder_ + "sshd.log") ||
        !WaitForPort(sshPort, 8000)) {
        why_ = "sshd did not come up: " + ReadTextFile(folder_ + "sshd.log");
        return;
    }
    // Picked only after sshd is listening, so the two ports cannot be the same.
    const int socksPort = PickFreePort();
    // The client must run unattended and apart from the user's own setup: -F /dev/null skips the
    // personal settings and BatchMode forbids prompts. The host key is new, so it is accepted
    // unasked and noted in this folder's known_hosts. ExitOnForwardFailure ends ssh when it cannot
    // listen on the SOCKS port, and IdentitiesOnly keeps an agent's keys from being offered first.
    Launch({ssh,
            "-N",
            "-F",
            "/dev/null",
            "-D",
            "127.0.0.1:" + std::to_string(socksPort),
            "-p",
            std::to_string(sshPort),
            "-i",
            clientKey,
            "-o",
            "BatchMode=yes",
            "-o",
            "StrictHostKeyChecking=no",
            "-o",
            "UserKnownHostsFile=" + folder_ + "known_hosts",
            "-o",
            "ExitOnForwardFailure=yes",
            "-o",
            "IdentitiesOnly=yes",
            CurrentUser() + "@127.0.0.1"},
           socksPort, "ssh");
}

// The client goes first, as its connection depends on sshd.
SshDynamicForward::~SshDynamicForward()
{
    process_.Stop();
    sshd_.Stop();
}

Tinyproxy::Tinyproxy(const std::string& user, const std::string& password, int connectPort)
{
    const std::string program = FindTool("tinyproxy");
    if (program.empty()) {
        why_ = "tinyproxy is not installed";
        missing_ = true;
        return;
    }
    folder_ = NewFolder("tinyproxy");
    // NewFolder made it 0700; a server started as root continues as nobody and must still be able
    // to enter.
    chmod(folder_.c_str(), 0755);
    const int port = PickFreePort();
    // ConnectPort limits the CONNECT method to this one port; tunnels to other ports are refused.
    // The BasicAuth line is written in every case, so a user and a password are expected.
    std::string conf = "Port " + std::to_string(port) +
                       "\n"
                       "Listen 127.0.0.1\n"
                       "Timeout 60\n"
                       "MaxClients 20\n"
                       "Allow 127.0.0.1\n"
                       "BasicAuth " +
                       user + " " + password +
                       "\n"
                       "ConnectPort " +
                       std::to_string(connectPort) + "\n";
    // Only root can switch accounts; otherwise the proxy keeps running as the caller.
    if (IsRoot())
        conf += "User nobody\nGroup nogroup\n";
    WriteTextFile(folder_ + "tinyproxy.conf", conf, 0644);
    Launch({program, "-d", "-c", folder_ + "tinyproxy.conf"}, port, "tinyproxy");
}

Vsftpd::Vsftpd(const std::string& user)
{
    const std::string program = FindTool("vsftpd");
    if (program.empty()) {
        why_ = "vsftpd is not installed";
        missing_ = true;
        return;
    }
    if (!IsRoot()) {
        why_ = "vsftpd needs root here (it logs system accounts in)";
        missing_ = true;
        return;
    }
    folder_ = NewFolder("vsftpd");
    // Becomes secure_chroot_dir, the empty folder vsftpd locks itself into while it needs no
    // files; it must exist before a session starts.
    mkdir((folder_ + "empty").c_str(), 0755);
    const int port = PickFreePort();
    // Active and passive transfers are both on, and active ones do not use port 20 as their
    // source. background=NO keeps the listener as the child that Launch watches. A umask of 022
    // turns an upload's 0666 into 0644.
    const std::string conf =
        "listen=YES\n"
        "listen_ipv6=NO\n"
        "listen_address=127.0.0.1\n"
        "listen_port=" +
        std::to_string(port) +
        "\n"
        "background=NO\n"
        "anonymous_enable=NO\n"
        "local_enable=YES\n"
        "write_enable=YES\n"
        "local_umask=022\n"
        "port_enable=YES\n"
        "pasv_enable=YES\n"
        "connect_from_port_20=NO\n"
        "seccomp_sandbox=NO\n"
        "xferlog_enable=NO\n"
        "userlist_enable=NO\n"
        "pam_service_name=vsftpd\n"
        "secure_chroot_dir=" +
        folder_ +
        "empty\n"
        "vsftpd_log_file=" +
        folder_ +
        "vsftpd.xfer\n"
        "userlist_deny=NO\n"
        "chroot_local_user=NO\n";
    (void)user;
    WriteTextFile(folder_ + "vsftpd.conf", conf, 0600);
    Launch({program, folder_ + "vsftpd.conf"}, port, "vsftpd");
}

// Serves the folder root to anonymous users and, unlike Vsftpd, needs no root rights.
AnonymousVsftpd::AnonymousVsftpd(const std::string& root)
{
    const std::string program = FindTool("vsftpd");
    if (program.empty()) {
        why_ = "vsftpd is not installed";
        missing_ = true;
        return;
    }
    folder_ = NewFolder("vsftpd-anon");
    mkdir((folder_ + "empty").c_str(), 0755);
    const int port = PickFreePort();
    // run_as_launching_user keeps the server under the caller's account, so no switch of user is
    // needed and uploads belong to that account. Anonymous users may upload files, but not make
    // folders, rename or delete.
    const std::string conf =
        "listen=YES\n"
        "listen_ipv6=NO\n"
        "listen_address=127.0.0.1\n"
        "listen_port=" +
        std::to_string(port) +
        "\n"
        "background=NO\n"
        "run_as_launching_user=YES\n"
        "anonymous_enable=YES\n"
        "local_enable=NO\n"
        "write_enable=YES\n"
        "anon_upload_enable=YES\n"
        "anon_mkdir_write_enable=NO\n"
        "anon_other_write_enable=NO\n"
        "anon_umask=022\n"
        "anon_root=" +
        root +
        "\n"
        "port_enable=YES\n"
        "pasv_enable=YES\n"
        "connect_from_port_20=NO\n"
        "seccomp_sandbox=NO\n"
        "xferlog_enable=NO\n"
        "secure_chroot_dir=" +
        folder_ +
        "empty\n"
        "vsftpd_log_file=" +
        folder_ + "vsftpd.xfer\n";
    WriteTextFile(folder_ + "vsftpd.conf", conf, 0600);
    Launch({program, folder_ + "vsftpd.conf"}, port, "vsftpd");
}

}  // namespace lmtest

// An SSH server of a test's own on the loopback: sshd run in the
// foreground on a free port with a configuration, host key and client key
// in a folder of the test's, for driving a program over `ssh -tt` as the
// terminals of the floor reach it. The server is stopped and waited for when
// the object goes, so nothing is left running.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tool_run.h"

extern char** environ;

class LoopbackSsh {
   public:
    LoopbackSsh() = default;
    ~LoopbackSsh() { Stop(); }
    LoopbackSsh(const LoopbackSsh&) = delete;
    LoopbackSsh& operator=(const LoopbackSsh&) = delete;

    // Starts the server with its files in folder (created); empty when it
    // runs, else why it cannot.
    std::string Start(const std::string& folder) {
        const std::string sshd = "/usr/sbin/sshd";
        if (access(sshd.c_str(), X_OK) != 0) return "sshd is not installed (openssh-server)";
        if (std::system("command -v ssh ssh-keygen >/dev/null 2>&1") != 0)
            return "ssh is not installed (openssh-client)";
        dir_ = folder;
        std::filesystem::create_directories(dir_);
        int code = 0;
        CommandRun("ssh-keygen -q -t ed25519 -N '' -f '" + dir_ + "/host_key' </dev/null 2>&1 && " +
                       "ssh-keygen -q -t ed25519 -N '' -f '" + dir_ +
                       "/client_key' </dev/null 2>&1",
                   &code);
        if (code != 0) return "ssh-keygen failed";
        std::filesystem::copy_file(dir_ + "/client_key.pub", dir_ + "/authorized_keys");
        port_ = FreePort();
        if (port_ == 0) return "no free port on the loopback";
        std::ofstream(dir_ + "/sshd_config")
            << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << dir_
            << "/host_key\nAuthorizedKeysFile " << dir_ << "/authorized_keys\nPidFile " << dir_
            << "/sshd.pid\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
            << "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\nPermitRootLogin yes\n"
            << "AcceptEnv LANG LC_*\nPrintMotd no\n";
        // Run as root, sshd wants its privilege separation folder, which a
        // machine that never started the service lacks.
        if (geteuid() == 0) mkdir("/run/sshd", 0755);
        std::string config = dir_ + "/sshd_config", log = dir_ + "/sshd.log";
        const char* argv[] = {sshd.c_str(), "-D", "-f", config.c_str(), "-E", log.c_str(), nullptr};
        if (posix_spawn(&pid_, sshd.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = 0;
            return "sshd cannot be started";
        }
        for (int i = 0; i < 100; i++) {
            if (Listening()) return "";
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return "sshd stopped at once: " + Log();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "sshd does not listen: " + Log();
    }

    void Stop() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

    // The command that runs remote (a shell command) over ssh -tt on the
    // server, as a shell word list for a tmux session's command. The
    // terminal's TERM goes with it, as ssh sends it.
    std::string Command(const std::string& remote) const {
        return "ssh -tt -q -i '" + dir_ +
               "/client_key' -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
               "-o BatchMode=yes -o LogLevel=ERROR -p " +
               std::to_string(port_) + " 127.0.0.1 " + remote;
    }

    std::string Log() const {
        std::ifstream in(dir_ + "/sshd.log");
        std::string all, line;
        while (std::getline(in, line)) all += line + "\n";
        return all;
    }

   private:
    static int FreePort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) return 0;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int port = 0;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        close(s);
        return port;
    }
    bool Listening() const {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port_));
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        return ok;
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = 0;
};

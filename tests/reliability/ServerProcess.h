#pragma once

#include <optional>
#include <string>

// The test command's Firebird server as a process that a test may end hard and bring back: its pid
// comes from the pid file that scripts/fbserver.sh start wrote, and scripts/fbserver.sh restart
// starts it again without touching the test user. A killed server is restarted when this object
// goes, whatever happened in between, so that the tests after this one find it up.
class ServerProcess {
public:
    // Empty, with the reason in whyNot, when the environment names no pid file of a server that
    // the script started, or the file holds no pid: such a server is not this suite's to kill.
    static std::optional<ServerProcess> FromEnvironment(std::string& whyNot);

    ServerProcess(ServerProcess&& other) noexcept;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    // Sends SIGKILL to the server process. It may be called from another thread, which must have
    // been joined before Restart or the destructor runs.
    void Kill();
    // Runs the script's restart and waits until it has the server listening again; throws
    // std::runtime_error when the script fails.
    void Restart();

private:
    ServerProcess(std::string pidFile, std::string buildDir, int pid);

    std::string pidFile_;
    std::string buildDir_;
    int pid_;
    bool killed_ = false;
};

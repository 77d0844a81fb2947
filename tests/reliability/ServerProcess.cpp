/*
 * Reads the server's pid file, kills that process on request and has the script start it again.
 * The killed_ flag ties the steps together: Kill sets it, Restart clears it, and the destructor
 * calls Restart while it is still set. Restart also reads the new pid, so that a later Kill hits
 * the new process.
 */
#include "tests/reliability/ServerProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <sys/types.h>

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::optional<ServerProcess> ServerProcess::FromEnvironment(std::string& whyNot)
{
    const std::string pidFile = Env("BLOB_TEST_SERVER_PIDFILE");
    const std::string buildDir = Env("BLOB_TEST_SERVER_BUILD_DIR");
    if (pidFile.empty() || buildDir.empty()) {
        whyNot = "the test server was not started by scripts/fbserver.sh start (its env file names no "
                 "BLOB_TEST_SERVER_PIDFILE), so it is not this suite's to kill";
        return std::nullopt;
    }
    int pid = 0;
    // A pid of 0 or below would make kill signal a whole process group or more, and 1 is the init
    // process, so these are refused like an unreadable file.
    if (!(std::ifstream(pidFile) >> pid) || pid <= 1) {
        whyNot = "the pid file " + pidFile + " holds no process id";
        return std::nullopt;
    }
    return ServerProcess(pidFile, buildDir, pid);
}

ServerProcess::ServerProcess(std::string pidFile, std::string buildDir, int pid)
    : pidFile_(std::move(pidFile)), buildDir_(std::move(buildDir)), pid_(pid)
{
}

ServerProcess::ServerProcess(ServerProcess&& other) noexcept
    : pidFile_(std::move(other.pidFile_)), buildDir_(std::move(other.buildDir_)), pid_(other.pid_),
      killed_(std::exchange(other.killed_, false))
{
}

ServerProcess::~ServerProcess()
{
    if (!killed_)
        return;
    // An exception leaving a destructor ends the program, so a failed restart is only printed.
    try {
        Restart();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the killed test server could not be restarted: %s\n", error.what());
    }
}

void ServerProcess::Kill()
{
    killed_ = true;
    ::kill(pid_, SIGKILL);
}

void ServerProcess::Restart()
{
    // The server inherits the script's environment, which is no place for the test user's password.
    const std::string command = "env -u BLOB_TEST_PASSWORD -u ISC_PASSWORD BUILD_DIR='" + buildDir_ + "' '" +
        BLOB_SOURCE_DIR + "/scripts/fbserver.sh' restart >&2";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(command + " failed");
    // Cleared before the pid is read: the server is up by now, and a missing pid must not make the
    // destructor restart it again.
    killed_ = false;
    int pid = 0;
    if (!(std::ifstream(pidFile_) >> pid))
        throw std::runtime_error("the restarted server left no pid in " + pidFile_);
    pid_ = pid;
}

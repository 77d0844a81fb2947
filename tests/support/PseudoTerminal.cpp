/*
 * Runs a command in a forked child on a pseudo-terminal and gathers what it writes in one growing
 * buffer. WaitFor, ReadFor and WaitForEnd all read through ReadSome, which waits for a bounded
 * time and tells whether the terminal is still open. The wait status is kept once the child has
 * been reaped, and the destructor relies on it to know whether there is still a process to kill.
 */
#include "tests/support/PseudoTerminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

PseudoTerminal::PseudoTerminal(const std::vector<std::string>& command, const std::string& folder,
                               const std::map<std::string, std::string>& environment)
{
    // Built before the fork, so that the child need not allocate memory for it. The pointers refer
    // to command's own strings.
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    struct winsize size { };
    size.ws_row = 40;
    size.ws_col = 120;
    child_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (child_ < 0)
        throw std::runtime_error("forkpty failed");
    if (child_ == 0) {
        // Only async-signal-safe calls from here on, apart from the environment's, which no other
        // thread of this fresh process touches.
        ::unsetenv("ISC_USER");
        ::unsetenv("ISC_PASSWORD");
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        // The exit codes follow the shell's: 126 when the folder cannot be entered, 127 when the
        // command cannot be started.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
}

PseudoTerminal::~PseudoTerminal()
{
    // Once reaped, the child's process ID may belong to another process, so it is signalled only
    // while no status is known.
    if (!status_) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    ::close(master_);
}

bool PseudoTerminal::ReadSome(std::chrono::milliseconds limit)
{
    pollfd ready{master_, POLLIN, 0};
    // Nothing to read within the limit is not the end: the terminal still counts as open.
    if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0)
        return true;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    // At the end of every process that holds the terminal, reading it fails with EIO.
    if (got <= 0)
        return got < 0 && errno == EINTR;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool PseudoTerminal::WaitFor(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The search covers everything written so far, so text that came before this call ends the
    // wait at once.
    while (output_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(std::min(left, std::chrono::milliseconds(100))))
            return output_.find(text) != std::string::npos;
    }
    return true;
}

void PseudoTerminal::ReadFor(std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until)
        if (!ReadSome(std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now())))
            return;
}

void PseudoTerminal::Type(const std::string& keys)
{
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("could not type on the pseudo-terminal");
}

std::optional<int> PseudoTerminal::WaitForEnd(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Reading goes on while waiting, since a child that fills the terminal's buffer would block in
    // its write and never end.
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
        const bool open = ReadSome(std::chrono::milliseconds(50));
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs. If the terminal has closed by
        // then, ReadSome no longer waits, and the sleep keeps the loop from spinning.
        if (::waitpid(child_, &status, WNOHANG) == child_)
            status_ = status;
        else if (!open)
            ::usleep(20000);
    }
    // What was written just before the end and is still in the terminal.
    for (pollfd ready{master_, POLLIN, 0}; status_ && ::poll(&ready, 1, 0) > 0;)
        if (!ReadSome(std::chrono::milliseconds(0)))
            break;
    return status_;
}

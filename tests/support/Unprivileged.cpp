/*
 * Runs a function in a forked child without root's rights and brings its text back through a pipe.
 * The child drops its privileges, turns the result or an exception into a report, writes it and
 * exits; the parent reads to the end of the pipe, then checks the exit status.
 */
#include "tests/support/Unprivileged.h"

#include <exception>
#include <stdexcept>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

}  // namespace

bool DropPrivileges()
{
    // The groups go first, since after the user ID changes the process may no longer change them.
    return ::geteuid() != 0 ||
        (::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
         ::setresuid(Nobody, Nobody, Nobody) == 0);
}

namespace {

std::string ReportOf(const std::function<std::string()>& body)
{
    if (!DropPrivileges())
        return "dropping to uid/gid 65534 failed";
    try {
        return body();
    } catch (const std::exception& error) {
        return std::string("exception: ") + error.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

std::string RunUnprivileged(const std::function<std::string()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string report = ReportOf(body);
        const bool sent =
            ::write(pipeFds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        // _exit: the child's copies of the test's objects must not clean up what the parent still uses.
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[256];
    // Reading ends once the child's write end closes. It comes before waitpid, as a child blocked
    // on a full pipe would never exit.
    for (ssize_t count; (count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeFds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + report;
    return report;
}

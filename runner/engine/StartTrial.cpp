/*
 * Starts the running program's own executable once more with --version under a given environment,
 * and turns what it prints on standard error into one line of text. That output comes back through
 * a pipe, which is read to its end before the child is reaped. The exit status alone decides
 * whether the start worked; the text only gives the reason, and when there is none the status
 * itself is put into words.
 */
#include "runner/engine/StartTrial.h"

#include "platform/Exception.h"
#include "runner/identity/ProgramName.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Enough for any message of the loader's; the rest is read and dropped.
constexpr std::size_t MostSaid = 4096;

// The loader's message without the program's name and its own heading:
// "blob-insert-bench: error while loading shared libraries: libx.so.1: cannot open shared object file".
std::string LoaderWords(std::string said)
{
    // Only the first line counts; without a newline, find gives npos and the whole text stays. The
    // headings must go in this order, as the second stands at the front only once the first is
    // gone.
    said = said.substr(0, said.find('\n'));
    for (const std::string& heading : {MessagePrefix, std::string("error while loading shared libraries: ")})
        if (said.rfind(heading, 0) == 0)
            said.erase(0, heading.size());
    return said;
}

std::string HowItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "the program was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
            ::strsignal(WTERMSIG(status)) + ") as it started";
    return "the program ended with exit status " + std::to_string(WEXITSTATUS(status)) + " as it started";
}

}  // namespace

std::string WhyProgramWouldNotStart(std::vector<std::string> environment)
{
    // The pointers lead into environment's own strings, so the vector must not change before the
    // spawn has returned.
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string name = ProgramName;
    std::string version = "--version";
    char* argv[] = {name.data(), version.data(), nullptr};

    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0)
        throw Exception(std::string("cannot try the program's start: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, said[1], STDERR_FILENO);
    pid_t pid = 0;
    // The close-on-exec flag shuts both pipe ends in the child, but not the copy made as its
    // standard error. This process closes its own write end right after, or the reading below
    // would never come to an end.
    const int failed = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(said[1]);
    // posix_spawn returns its error number and need not set errno.
    if (failed != 0) {
        ::close(said[0]);
        throw Exception(std::string("cannot try the program's start: ") + std::strerror(failed));
    }
    std::string text;
    char buffer[MostSaid];
    for (ssize_t got; (got = ::read(said[0], buffer, sizeof buffer)) != 0;)
        if (got > 0 && text.size() < MostSaid)
            text.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno != EINTR)
            break;
    ::close(said[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    const std::string words = LoaderWords(text);
    return words.empty() ? HowItEnded(status) : words;
}

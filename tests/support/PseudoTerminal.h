#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A command run on a pseudo-terminal of its own, as in a terminal window: the terminal is its
// controlling one, so a Ctrl+C typed reaches its foreground process group as SIGINT, and what it writes
// is read back from the terminal. The command is killed if it still runs when this goes.
class PseudoTerminal {
public:
    // Runs command (its first element looked up in PATH) in folder, with environment over the test's
    // own, less ISC_USER and ISC_PASSWORD.
    PseudoTerminal(const std::vector<std::string>& command, const std::string& folder,
                   const std::map<std::string, std::string>& environment = {});
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Reads until text has been written, or for at most limit; whether it was.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit);
    // Reads what comes for a while.
    void ReadFor(std::chrono::milliseconds span);
    // As if typed on the keyboard: "\x03" is Ctrl+C.
    void Type(const std::string& keys);
    // Reads until the command ends, for at most limit; its wait status, none when it had not ended.
    std::optional<int> WaitForEnd(std::chrono::milliseconds limit);

    // Everything written so far.
    const std::string& Output() const { return output_; }

private:
    // Reads what is there within limit; false at the terminal's end.
    bool ReadSome(std::chrono::milliseconds limit);

    int master_ = -1;
    pid_t child_ = -1;
    std::optional<int> status_;
    std::string output_;
};

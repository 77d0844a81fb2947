/*
 * Points the program's path into a temporary folder for the object's lifetime, and writes settings
 * and reads the log there. The log's name is derived from the same program name as that path, so
 * the two must change together.
 */
#include "tests/support/ProgramFolder.h"

#include "platform/ProgramPath.h"
#include "tests/support/TestDatabase.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* ProgramName = "BlobInsertTest";
// The length of "yyyymmdd hh:nn:ss": 8 + 1 + 8.
constexpr std::size_t StampLength = 17;

}  // namespace

ProgramFolder::ProgramFolder()
{
    SetProgramFilePathForTesting(folder_.File(ProgramName));
}

ProgramFolder::~ProgramFolder()
{
    SetProgramFilePathForTesting("");
}

void ProgramFolder::WriteFile(const std::string& name, const std::string& content) const
{
    std::ofstream(File(name), std::ios::binary) << content;
}

void ProgramFolder::WriteSettings(const std::string& moduleName, const TestDatabase& database) const
{
    WriteFile(moduleName + ".ini", SettingsFor(database));
}

std::string ProgramFolder::LogText() const
{
    // A log that does not exist yet reads as empty text.
    std::ifstream log(File(std::string(ProgramName) + ".log"), std::ios::binary);
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

std::vector<std::string> ProgramFolder::LogMessages() const
{
    std::vector<std::string> messages;
    std::istringstream lines(LogText());
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The stamp and "--" take 17 + 2 = 19 characters. A shorter line has no such prefix and is
        // kept whole.
        messages.push_back(line.size() >= StampLength + 2 ? line.substr(StampLength + 2) : line);
    }
    return messages;
}

void ProgramFolder::ClearLog() const
{
    std::filesystem::remove(File(std::string(ProgramName) + ".log"));
}

std::string SettingsFor(const TestDatabase& database)
{
    return "[DATABASE]\nSERVER=" + database.Server() + "\nDBFILE=" + database.DBFile() +
        "\nUserID=" + database.User() + "\nPasswd=" + database.Password() + "\n";
}

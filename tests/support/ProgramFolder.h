#pragma once

#include "tests/support/TempDir.h"

#include <string>
#include <vector>

class TestDatabase;

// A temporary folder that stands in for the program's own for as long as it lives: the program's
// path points into it, so its settings files and its log are the test's alone.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::string File(const std::string& name) const { return folder_.File(name); }
    void WriteFile(const std::string& name, const std::string& content) const;
    // Writes <moduleName>.ini with the DATABASE values that reach database.
    void WriteSettings(const std::string& moduleName, const TestDatabase& database) const;

    // The whole log, and its messages: each line without its time stamp and "--".
    std::string LogText() const;
    std::vector<std::string> LogMessages() const;
    void ClearLog() const;

private:
    TempDir folder_;
};

// The DATABASE section of a settings file that reaches database.
std::string SettingsFor(const TestDatabase& database);

#pragma once

#include <string>

// Which Firebird a run uses (--engine): the system's, a runtime that the set-up installed, by its
// major version, or a folder that holds a runtime.
struct EngineChoice {
    enum class Kind { System, Installed, Folder };
    Kind What = Kind::System;
    // For Installed.
    int Major = 0;
    // For Folder, as given.
    std::string Folder;

    bool System() const { return What == Kind::System; }
    // As --engine takes it: "3", "5", or the folder.
    std::string Text() const;
};

// The system's Firebird, which --engine 3 names too.
constexpr int SystemMajorVersion = 3;

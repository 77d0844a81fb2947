#pragma once

#include <optional>
#include <string>

// The version of a database file's on-disk structure, read from its header page without the engine:
// 12.0 for Firebird 3, 13.0 for Firebird 4, 13.1 for Firebird 5.
struct OnDiskStructure {
    int Major = 0;
    int Minor = 0;

    std::string Text() const { return std::to_string(Major) + "." + std::to_string(Minor); }
};

// Empty when the file cannot be read or holds no Firebird header page.
std::optional<OnDiskStructure> ReadOnDiskStructure(const std::string& file);

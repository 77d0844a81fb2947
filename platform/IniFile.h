#pragma once

#include <string>

// Reads string values from an INI settings file by the rules of the Windows private-profile reader.
// The file is read afresh on every call and never written.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    // The value of the key in the section, or defaultValue when the file, the section or the key is
    // missing or the file cannot be read.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

private:
    std::string fileName_;
};

#pragma once

#include <string>

// One value of the settings file: the key's value in the section, or defaultValue when it is not there.
std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                          const std::string& defaultValue);

#include "lib/LIB_VIRNO_INI.h"

#include "platform/IniFile.h"

std::string ReadIniString(const std::string& fileName, const std::string& section, const std::string& key,
                          const std::string& defaultValue)
{
    // A reader of its own for every value; it is released on leaving, also when the read raises.
    const TIniFile iniFile(fileName);
    return iniFile.ReadString(section, key, defaultValue);
}

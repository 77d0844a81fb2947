#pragma once

#include <cstdint>
#include <string>

// Where a data module connects and as whom: the DATABASE values of a settings file.
struct TConnectionTarget {
    // A host (host/port for another port than 3050); blank for the embedded engine.
    std::string Server;
    std::string DBFile;
    std::string UserID;
    std::string Passwd;
};

// Reads target from the DATABASE section of the settings file fileName, logging each problem as the
// program's start-up does, with fileTitle naming the file: 0 when all four values were read, 1 when
// the file does not exist (then 2, since its values are blank), 2 when a value is blank. Only a
// failing log write raises, as EInOutError.
std::uint8_t ReadConnectionTarget(const std::string& fileName, const std::string& fileTitle,
                                  TConnectionTarget& target);

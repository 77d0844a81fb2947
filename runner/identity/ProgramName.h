#pragma once

#include "platform/ProgramPath.h"

#include <string>

// The runner's name: what its messages on standard error begin with, what its saved runs name as
// their program, what its files and plots are called after.
inline const std::string ProgramName = "blob-insert-bench";

// "blob-insert-bench: ", the start of every message on standard error.
inline const std::string MessagePrefix = ProgramName + ": ";

// The log beside the program, where the data modules write it.
inline std::string ProgramLogFile()
{
    return ChangeFileExt(ProgramFilePath(), ".log");
}

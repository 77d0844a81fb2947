#pragma once

#include "runner/write/WritingMode.h"

#include <string>

// Why rows written in mode cannot be written on a Firebird of engineMajor (0 for a runtime whose
// version is not known before it runs), in words that start with who: empty for the command line's
// own options ("--batch ..."), or "cell page-size=4096". Empty where they can be written.
std::string WritingRefused(const WritingMode& mode, int engineMajor, const std::string& who);

#pragma once

#include <string>

// The manual page's sections that --help has no room for, in help2man's include format: EXAMPLES,
// ENVIRONMENT, FILES, and EXIT STATUS from the same table as --help's.
std::string ManualInclude();

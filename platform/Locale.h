#pragma once

#include <string>

// The decimal separator of the user's locale settings.
std::string DecimalSeparator();

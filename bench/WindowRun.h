#pragma once

#include <string>
#include <vector>

// Shows the real window with its data module, as the program makes them, on a fresh embedded
// database, runs its Start with count inserts once the window is on the screen, and returns the
// lines of its report.
std::vector<std::string> RunTheWindow(int count);

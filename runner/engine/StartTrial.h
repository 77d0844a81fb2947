#pragma once

#include <string>
#include <vector>

// What the loader says when this program, started again with environment ("NAME=value"), would
// not get as far as its main (a library it needs is missing or not one, or lacks a symbol that the
// program uses); empty when it would. The loader reads LD_LIBRARY_PATH only as a process starts, so
// the trial is a start of the program itself, with --version (which prints a line and ends); an
// environment with LD_BIND_NOW binds every symbol at once where a run binds each at its first call.
// Raises Exception when the program cannot be started at all.
std::string WhyProgramWouldNotStart(std::vector<std::string> environment);

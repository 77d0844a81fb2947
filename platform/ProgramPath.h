#pragma once

#include <string>

// The full path of the running program's executable file, as it was at the first call.
std::string ProgramFilePath();
// Makes ProgramFilePath answer path, so that a test can put the program's settings file and log in
// a folder of its own; an empty path restores the real one.
void SetProgramFilePathForTesting(const std::string& path);

// The folder part of path with its trailing '/', or an empty text when path names no folder.
std::string ExtractFilePath(const std::string& path);

// path with its extension replaced by extension. The extension is the text from the last '.' after
// the last '/'; a file name without one gets extension appended; a dot in a folder name does not count.
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// Whether a regular file (or a link to one) exists at path.
bool FileExists(const std::string& path);

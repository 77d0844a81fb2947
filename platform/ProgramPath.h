#pragma once

#include <string>

// The full path of the running program's executable file.
std::string ProgramFilePath();

// The folder part of path with its trailing '/', or an empty text when path names no folder.
std::string ExtractFilePath(const std::string& path);

// path with its extension replaced by extension. The extension is the text from the last '.' after
// the last '/'; a file name without one gets extension appended; a dot in a folder name does not count.
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// Whether a regular file (or a link to one) exists at path.
bool FileExists(const std::string& path);

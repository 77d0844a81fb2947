#pragma once

#include <optional>
#include <string>

// The open descriptor of this process that path names, as a shell's user names one: "-" for standard
// output, as for most tools, or a path whose links lead to an entry of /proc/self/fd (/dev/stdout,
// /dev/stderr, /dev/fd/N). That entry's link is no file to open again: a pipe's is a name such as
// "pipe:[1234]". None for any other path; the descriptor is not checked for being open.
std::optional<int> NamedDescriptor(const std::string& path);

// The path that names descriptor, for looking at what it leads to.
std::string DescriptorPath(int descriptor);

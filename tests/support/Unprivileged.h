#pragma once

#include <functional>
#include <string>

// Root passes every permission check, so a case whose outcome depends on file modes runs body in a
// forked child, which first drops to nobody (uid/gid 65534) when the test runs as root. Returns the
// text body returned in the child, or what went wrong there: a failed drop, an exception, a child that
// died. The child ends without returning to the test, so body reports through its result only, never
// through assertions. Throws std::runtime_error when no child can be started.
std::string RunUnprivileged(const std::function<std::string()>& body);

// The drop itself, for a process that runs as root (otherwise nothing to do); false when it fails. Only
// system calls, so that a child between fork and exec may make it (QProcess::setChildProcessModifier).
bool DropPrivileges();

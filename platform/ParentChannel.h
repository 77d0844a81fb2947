#pragma once

// Whether standard input and standard output are one Unix socket whose other end the parent process
// made: the channel that a program starts a helper of its own with (socketpair, then the child's end
// as both). Nothing is read from it, so an ordinary start with a terminal, a file or a pipe on its
// standard input is not touched.
bool StandardStreamsAreParentsChannel();

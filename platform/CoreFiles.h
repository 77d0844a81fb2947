#pragma once

// Makes the operating system write no core file when the program crashes: the process holds the
// database password, which a core file would put on disk.
void DisableCoreFiles();

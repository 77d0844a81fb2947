#pragma once

// Settings of the window system's connection, made before the application object exists.
// On X11 the window's paints go to the server through the connection's socket instead of shared
// memory: a paint into shared memory that the server may still be reading waits first for a round
// trip to the server, and the window repaints the same rows (its report's last line and scroll bar)
// after every insert. A choice already made in the environment is kept.
void PrepareWindowSystem();

#pragma once

class TPicture;

// Loads the two pictures compiled into the programs: the bitmap that every row stores in BLOB1 and
// the JPEG image that it stores in BLOB2 to BLOB4.
void LoadBuiltInPictures(TPicture& bitmap, TPicture& jpeg);

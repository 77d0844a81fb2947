#include "run/BuiltInPictures.h"

#include "platform/Picture.h"

#include <QtGlobal>

void LoadBuiltInPictures(TPicture& bitmap, TPicture& jpeg)
{
    // The pictures are compiled into this static library, whose resource initialiser the linker would
    // drop as unreferenced; naming it here keeps it. Registering again is harmless.
    Q_INIT_RESOURCE(pictures);
    bitmap.LoadFromFile(":/pictures/blob.bmp");
    jpeg.LoadFromFile(":/pictures/blob.jpg");
}

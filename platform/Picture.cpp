/*
 * Reads the whole file into memory and picks the decoder by its first two bytes; the file name's
 * extension plays no part.
 */
#include "platform/Picture.h"

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"

#include <QFile>

#include <span>

void TPicture::LoadFromFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Cannot open file \"" + path + "\". " + file.errorString().toStdString());
    const QByteArray content = file.readAll();
    // The bytes are viewed as unsigned because a signed char holding 0xFF reads as -1 and would
    // never equal the JPEG marker.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(content.constData()),
                          static_cast<std::size_t>(content.size()));

    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        graphic_ = std::make_unique<TBitmap>(bytes);
    else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        graphic_ = std::make_unique<TJPEGImage>(bytes);
    else
        throw Exception("Unknown picture format in \"" + path + "\"");
}

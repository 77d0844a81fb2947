#include "platform/StorageFacts.h"

#include <QStorageInfo>
#include <QString>

bool StorageFacts::SyncProvesNothing() const
{
    return FileSystemType == "tmpfs" || FileSystemType == "ramfs" || FileSystemType == "overlay";
}

StorageFacts ReadStorageFacts(const std::string& folder)
{
    // QStorageInfo resolves the path to its canonical form, which does not exist for a missing folder.
    const QStorageInfo storage(QString::fromStdString(folder));
    if (!storage.isValid())
        return {};
    return {.FileSystemType = storage.fileSystemType().toStdString(),
            .Device = storage.device().toStdString()};
}

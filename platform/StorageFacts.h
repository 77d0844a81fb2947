#pragma once

#include <string>

// The file system that holds a folder, symbolic links followed; both facts are empty when the folder
// does not exist.
struct StorageFacts {
    // As the mount table names it: "ext4", "xfs", "tmpfs", "overlay", ...
    std::string FileSystemType;
    // The mount's source: a block device such as "/dev/sda1", or a name such as "tmpfs" where there is
    // none.
    std::string Device;

    // tmpfs and ramfs keep files in memory, and overlay hides the file system beneath it: a forced
    // write's time there says nothing about a disk.
    bool SyncProvesNothing() const;
};

StorageFacts ReadStorageFacts(const std::string& folder);

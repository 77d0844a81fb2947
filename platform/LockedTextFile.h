#pragma once

#include <string>
#include <string_view>

// A text file opened for appending that holds an exclusive advisory lock (flock) from open to close:
// other processes may read it meanwhile, but a second writer of this kind cannot write until it is
// closed. Every failure raises EInOutError.
class LockedTextFile {
public:
    // Opens path for writing at its end, creating the file only when it is missing; an existing file
    // is never truncated. Waits about two seconds for another writer's lock before giving up with
    // EInOutError::SharingViolation.
    explicit LockedTextFile(const std::string& path);
    ~LockedTextFile();

    LockedTextFile(const LockedTextFile&) = delete;
    LockedTextFile& operator=(const LockedTextFile&) = delete;

    // Appends text to the file. Nothing is buffered here: the text is in the file when this returns.
    void Write(std::string_view text);

    // Closes the file, which releases the lock.
    void Close();

private:
    int fd_;
};

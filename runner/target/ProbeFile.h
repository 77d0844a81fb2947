#pragma once

#include <string>

// A scratch file of the disk probe's own, in the database file's folder, that takes page writes the
// way the engine writes a database: whole pages at page-aligned offsets of a file whose blocks already
// exist, through a descriptor opened O_RDWR, with O_DSYNC when forced writes are on. The file is
// removed when the object goes, and also when its construction fails half-way.
class ProbeFile {
public:
    // Creates the file in folder with pages pages of pageSize bytes, every block allocated, written
    // once and on the disk before the first page write. Raises Exception naming the folder and the OS
    // error when the folder cannot take the file.
    ProbeFile(const std::string& folder, int pageSize, int pages, bool synced);
    ~ProbeFile();
    ProbeFile(const ProbeFile&) = delete;
    ProbeFile& operator=(const ProbeFile&) = delete;

    const std::string& Path() const { return scratch_.Path(); }
    // The descriptor that the page writes go through, so that its open flags can be checked.
    int Descriptor() const { return fd_; }

    // Overwrites page (from 0, below pages) with one page of non-zero bytes; raises Exception naming
    // the folder and the OS error when the write fails.
    void WritePage(int page);

private:
    // The file as mkstemp made it, closed and unlinked on destruction.
    class Scratch {
    public:
        explicit Scratch(const std::string& folder);
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;

        const std::string& Path() const { return path_; }
        int Descriptor() const { return fd_; }

    private:
        std::string path_;
        int fd_;
    };

    // Allocates the file's blocks, writes each of them and syncs them.
    void Prepare(int pages) const;

    const std::string folder_;
    const int pageSize_;
    const std::string page_;
    Scratch scratch_;
    int fd_ = -1;
};

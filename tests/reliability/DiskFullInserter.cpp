// DiskFullInserter PROGRAM DBFILE BEFORE ROOM AFTER: the blob table module of a program whose file
// is PROGRAM (its settings file, which names the database file DBFILE, and its log beside it) makes
// BEFORE inserts, then may let its files grow only to ROOM bytes beyond DBFILE's size (a file size
// limit, with SIGXFSZ ignored so that a write past it fails with EFBIG instead of ending the
// process), and makes up to AFTER inserts more, stopping, as a run does, at the first call that
// raises. One line per call on standard output: "True", "False" or "Raised", each after the lines
// "Message: <text>" of the message boxes that the call showed. Then "Closed True" or "Closed False".
// The exit status is 0 unless the arguments or the set-up fail.

#include "datamodules/DModule_BlobBDE.h"
#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/ProgramPath.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

bool LimitFileSizes(const std::string& databaseFile, long long room)
{
    struct stat status { };
    if (::stat(databaseFile.c_str(), &status) != 0)
        return false;
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves, so the process could lift it again; the engine has no reason to.
    struct rlimit limit { };
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(status.st_size + room);
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// One call of InsertBlob with the built-in pictures; false when it raised.
bool Insert(TDM_BlobBDE& module, const TPicture& bitmap, const TPicture& jpeg)
{
    try {
        std::cout << (module.InsertBlob(bitmap, jpeg, jpeg, jpeg) ? "True" : "False") << std::endl;
        return true;
    } catch (const Exception&) {
        std::cout << "Raised" << std::endl;
        return false;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::cerr << "usage: DiskFullInserter PROGRAM DBFILE BEFORE ROOM AFTER\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string databaseFile = argv[2];
    const int before = std::atoi(argv[3]);
    const long long room = std::atoll(argv[4]);
    const int after = std::atoi(argv[5]);

    SetProgramFilePathForTesting(program);
    SetMessageBoxRecorderForTesting(
        [](const std::string& text) { std::cout << "Message: " << text << std::endl; });
    TPicture bitmap;
    TPicture jpeg;
    bitmap.LoadFromFile(std::string(BLOB_SOURCE_DIR) + "/run/pictures/blob.bmp");
    jpeg.LoadFromFile(std::string(BLOB_SOURCE_DIR) + "/run/pictures/blob.jpg");
    TDM_BlobBDE module(nullptr);
    if (!module.OpenDatabase()) {
        std::cerr << "DiskFullInserter: the database does not open\n";
        return 2;
    }

    bool going = true;
    for (int i = 0; i < before && going; ++i)
        going = Insert(module, bitmap, jpeg);
    if (!LimitFileSizes(databaseFile, room)) {
        std::cerr << "DiskFullInserter: the file size limit cannot be set\n";
        return 2;
    }
    for (int i = 0; i < after && going; ++i)
        going = Insert(module, bitmap, jpeg);
    std::cout << "Closed " << (module.CloseDatabase() ? "True" : "False") << std::endl;
    return 0;
}

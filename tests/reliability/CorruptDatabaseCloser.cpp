// CorruptDatabaseCloser DBFILE: connects to the embedded database DBFILE, reads T_BLOB, closes the
// connection and connects to DBFILE again, in a process of its own. One line on standard output for
// each: "Read: <text>" (the read's error, or "rows" when it succeeded), "Close raised after <ms> ms:
// <text>" or "Closed after <ms> ms", and "Reopen: <text>" (the error, or "connected"). The exit
// status is 7 when it gets to its end, so that an exit that loses it shows.

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"

#include <chrono>
#include <iostream>
#include <string>

namespace {

TDatabaseSettings Settings(const std::string& dbFile)
{
    // The embedded engine does not check passwords.
    return {"DB",
            "INTRBASE",
            false,
            "Default",
            {{"SERVER NAME", dbFile}, {"USER NAME", "SYSDBA"}, {"PASSWORD", "embedded-secret"}}};
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: CorruptDatabaseCloser DBFILE\n";
        return 2;
    }
    const std::string dbFile = argv[1];
    TDatabase database(Settings(dbFile));
    try {
        database.Open();
    } catch (const EDatabaseError& error) {
        std::cerr << "cannot connect: " << error.what() << '\n';
        return 3;
    }
    {
        TQuery query(database, {"SELECT COUNT(*) FROM T_BLOB"});
        try {
            query.Open();
            std::cout << "Read: rows" << std::endl;
        } catch (const EDatabaseError& error) {
            std::cout << "Read: " << error.what() << std::endl;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     started)
            .count();
    };
    try {
        database.Close();
        std::cout << "Closed after " << elapsed() << " ms" << std::endl;
    } catch (const EDatabaseError& error) {
        std::cout << "Close raised after " << elapsed() << " ms: " << error.what() << std::endl;
    }

    try {
        database.Open();
        std::cout << "Reopen: connected" << std::endl;
    } catch (const EDatabaseError& error) {
        std::cout << "Reopen: " << error.what() << std::endl;
    }
    return 7;
}

#include "runner/cli/ManualPage.h"

#include <fstream>
#include <iostream>

// Writes the manual page's include file for help2man to the path it is given.
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FILE\n";
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary);
    file << ManualInclude();
    file.close();
    return file ? 0 : 1;
}

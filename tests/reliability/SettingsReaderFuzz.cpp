// The settings reader under fuzzing. One input is a section name, a key name and a settings file:
// its first byte gives the section's length (up to 15), its second the key's, then come the two
// names and the rest is the file. The file is read as the data module reads it (the four DATABASE
// keys) and for the input's own section and key. Besides not crashing, hanging or reading outside
// its buffers, the reader must answer the default or a piece of the file of at most 2047 bytes.

#include "lib/LIB_VIRNO_INI.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The reader's buffer holds 2048 characters including the terminating zero.
constexpr std::size_t MaxValueLength = 2047;
const std::string Default = "\x01<default>\x02";

// One file in memory for every input, made by LLVMFuzzerInitialize, and the path under which the
// reader opens it. A file on disk would cost the truncation's flush on every input.
int scratchFd = -1;
std::string scratchFile;

void WriteScratchFile(const std::string& content)
{
    if (::ftruncate(scratchFd, 0) != 0 ||
        ::pwrite(scratchFd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()))
        std::abort();
}

void CheckValue(const std::string& content, const std::string& section, const std::string& key)
{
    const std::string value = ReadIniString(scratchFile, section, key, Default);
    if (value == Default)
        return;
    if (value.size() > MaxValueLength || content.find(value) == std::string::npos) {
        std::fprintf(stderr, "[%s] %s gave a value longer than 2047 bytes or not found in the file\n",
                     section.c_str(), key.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    scratchFd = ::memfd_create("settings.ini", MFD_CLOEXEC);
    if (scratchFd < 0)
        std::abort();
    scratchFile = "/proc/self/fd/" + std::to_string(scratchFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t sectionLength = data[0] & 0x0F;
    const std::size_t keyLength = data[1] & 0x0F;
    if (size < 2 + sectionLength + keyLength)
        return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const std::string section(text + 2, sectionLength);
    const std::string key(text + 2 + sectionLength, keyLength);
    const std::string content(text + 2 + sectionLength + keyLength, size - 2 - sectionLength - keyLength);

    WriteScratchFile(content);
    for (const char* databaseKey : {"SERVER", "DBFILE", "UserID", "Passwd"})
        CheckValue(content, "DATABASE", databaseKey);
    CheckValue(content, section, key);
    return 0;
}

#include "platform/db/OnDiskStructure.h"

#include <cstdint>
#include <fstream>

namespace {

// The header page is the file's first page: its type byte, then, after the page header's 16 bytes,
// the page size and the major version with the flag of Firebird's own structures; the minor version
// stands at byte 64, where the structures of Firebird 3, 4 and 5 alike keep it.
constexpr unsigned char HeaderPageType = 1;
constexpr std::uint16_t FirebirdFlag = 0x8000;
constexpr std::size_t PageSizeAt = 16;
constexpr std::size_t MajorAt = 18;
constexpr std::size_t MinorAt = 64;

std::uint16_t LittleEndian16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

std::optional<OnDiskStructure> ReadOnDiskStructure(const std::string& file)
{
    unsigned char header[MinorAt + 2] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return std::nullopt;
    const std::uint16_t pageSize = LittleEndian16(header + PageSizeAt);
    const std::uint16_t major = LittleEndian16(header + MajorAt);
    if (header[0] != HeaderPageType || pageSize < 1024 || (pageSize & (pageSize - 1)) != 0 ||
        (major & FirebirdFlag) == 0)
        return std::nullopt;
    return OnDiskStructure{major & ~FirebirdFlag, LittleEndian16(header + MinorAt)};
}

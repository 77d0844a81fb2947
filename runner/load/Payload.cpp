#include "runner/load/Payload.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void RefuseFile(const std::string& path, const std::string& why)
{
    throw LoadError("cannot read the blob file " + path + ": " + why);
}

// The size of a blob file; raises LoadError as MakePayload does, without reading it.
std::uint64_t BlobFileSize(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        RefuseFile(path, std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        RefuseFile(path, "it is a folder");
    if (!S_ISREG(status.st_mode))
        RefuseFile(path, "it is not a regular file");
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > MaxBlobBytes)
        RefuseFile(path,
                   std::to_string(size) + " bytes are more than " + std::to_string(MaxBlobBytes) +
                       " (1 GiB), the most a blob holds");
    if (::access(path.c_str(), R_OK) != 0)
        RefuseFile(path, std::strerror(errno));
    return size;
}

// A blob file's bytes: a regular file's, up to the limit of a blob. Anything else (a FIFO, a device,
// a folder) could block or never end, and is refused without waiting on it.
std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    const std::uint64_t size = BlobFileSize(path);
    // Opened without waiting, in case a FIFO has taken the file's place since.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        RefuseFile(path, std::strerror(errno));
    const struct Closing {
        int descriptor;
        ~Closing() { ::close(descriptor); }
    } closing{descriptor};
    struct stat status { };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        RefuseFile(path, "it is not a regular file");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RefuseFile(path, std::strerror(errno));
        if (got == 0)
            break;
        // A file that grows while it is read is refused as soon as it passes the limit.
        if (bytes.size() + static_cast<std::size_t>(got) > MaxBlobBytes)
            RefuseFile(path,
                       "it grew past " + std::to_string(MaxBlobBytes) +
                           " bytes (1 GiB), the most a blob holds");
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return bytes;
}

// The bytes --blob-size makes for sizes and seed: one to four blobs, the last size filling the blobs
// left over; the same bytes for the same seed, and none that compress.
TBlobData GeneratedBlobs(const std::vector<std::size_t>& sizes, std::uint64_t seed)
{
    // mt19937_64's sequence is fixed by the standard, so a seed makes the same bytes everywhere.
    std::mt19937_64 generator(seed);
    TBlobData blobs;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        std::vector<std::uint8_t> bytes(sizes[std::min(i, sizes.size() - 1)]);
        for (std::size_t at = 0; at < bytes.size(); at += 8) {
            const std::uint64_t word = generator();
            for (std::size_t byte = 0; byte < 8 && at + byte < bytes.size(); ++byte)
                bytes[at + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
        }
        blobs[i] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    }
    return blobs;
}

}  // namespace

std::uint64_t PayloadBytesHeld(const PayloadRequest& request)
{
    std::uint64_t bytes = 0;
    if (!request.BlobSizes.empty())
        for (std::size_t i = 0; i < std::tuple_size_v<TBlobData>; ++i)
            bytes += request.BlobSizes[std::min(i, request.BlobSizes.size() - 1)];
    for (const std::string& file : request.BlobFiles)
        bytes += BlobFileSize(file);
    return bytes;
}

namespace {

PayloadDescription DataDescription(const char* kind, const TBlobData& blobs)
{
    PayloadDescription description{kind};
    for (const auto& blob : blobs)
        description.Sizes.push_back(blob->size());
    return description;
}

}  // namespace

Payload MakePayload(const PayloadRequest& request, const TPicture& bitmap, const TPicture& jpeg)
{
    if (!request.BlobSizes.empty()) {
        TBlobData blobs = GeneratedBlobs(request.BlobSizes, request.Seed);
        PayloadDescription description = DataDescription("generated", blobs);
        description.Seed = request.Seed;
        return {std::make_unique<DataPayload>(std::move(blobs)), std::move(description)};
    }
    if (request.BlobFiles.empty())
        return {std::make_unique<PicturePayload>(bitmap, jpeg), PayloadDescription{"pictures"}};
    TBlobData blobs;
    // The last file's bytes fill the blobs left over, held once.
    for (std::size_t i = 0; i < blobs.size(); ++i)
        blobs[i] = i < request.BlobFiles.size()
            ? std::make_shared<const std::vector<std::uint8_t>>(FileBytes(request.BlobFiles[i]))
            : blobs[i - 1];
    PayloadDescription description = DataDescription("files", blobs);
    description.Files = request.BlobFiles;
    return {std::make_unique<DataPayload>(std::move(blobs)), std::move(description)};
}

/*
 * Builds what a run inserts in each row: generated bytes, the contents of files, or the two
 * built-in pictures when neither sizes nor files are given. Files are read completely into memory
 * here, before the run, so reading them takes no part in an insert's time.
 */
#include "runner/RunnerPayload.h"

#include <QFile>
#include <QFileInfo>

#include <random>

namespace {

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // A folder opens for reading on Linux; it is no file to store.
    if (QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly))
        throw RunnerOptionsError(
            "cannot read the blob file " + path + ": " +
            (QFileInfo(file).isDir() ? std::string("it is a folder") : file.errorString().toStdString()));
    // readAll has no failure result of its own, so the error is asked for afterwards; otherwise a
    // broken read would pass as a short or empty blob.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RunnerOptionsError("cannot read the blob file " + path + ": " +
                                 file.errorString().toStdString());
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// Needs at least one size; the last one serves for the remaining blobs. One generator runs through
// them all, so blobs of equal size still differ.
TBlobData GeneratedBlobs(const std::vector<std::size_t>& sizes, std::uint64_t seed)
{
    // mt19937_64's sequence is fixed by the standard, so a seed makes the same bytes everywhere.
    std::mt19937_64 generator(seed);
    TBlobData blobs;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        blobs[i].resize(sizes[std::min(i, sizes.size() - 1)]);
        for (std::size_t at = 0; at < blobs[i].size(); at += 8) {
            // Each word gives eight bytes, lowest first, whatever the machine's byte order. A blob
            // of 10 bytes takes two words and drops six bytes of the second.
            const std::uint64_t word = generator();
            for (std::size_t byte = 0; byte < 8 && at + byte < blobs[i].size(); ++byte)
                blobs[i][at + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
        }
    }
    return blobs;
}

std::unique_ptr<InsertPayload> MakeRunnerPayload(const RunnerOptions& options, const TPicture& bitmap,
                                                 const TPicture& jpeg)
{
    if (!options.BlobSizes.empty())
        return std::make_unique<DataPayload>(GeneratedBlobs(options.BlobSizes, options.Seed));
    if (options.BlobFiles.empty())
        return std::make_unique<PicturePayload>(bitmap, jpeg);
    TBlobData blobs;
    // When the files run out, the last one is repeated. There is at least one file here, so i - 1
    // is never reached with i at 0.
    for (std::size_t i = 0; i < blobs.size(); ++i)
        blobs[i] = i < options.BlobFiles.size() ? FileBytes(options.BlobFiles[i]) : blobs[i - 1];
    return std::make_unique<DataPayload>(std::move(blobs));
}

/*
 * Makes the two clients a benchmark times against each other for one way of writing: one goes
 * through the data module, the other through a native loop. Both stand behind UnitClient, so a
 * caller only repeats WriteUnit and compares the times. Connecting and preparing the pictures
 * happen in the constructors, outside the measured time. A way without a mode means the plain
 * insert on both sides, InsertBlob against ReferenceLoop; a way with one pits the runner's writer
 * against WritingLoop.
 */
#include "bench/UnitClients.h"

#include "bench/ReferenceLoop.h"
#include "bench/WritingLoop.h"
#include "datamodules/ConnectionTarget.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/Picture.h"
#include "platform/db/ClientLibrary.h"
#include "run/BuiltInPictures.h"
#include "run/InsertPayload.h"
#include "runner/write/UnitWriter.h"
#include "tests/support/TestDatabase.h"

#include <chrono>
#include <stdexcept>

namespace {

std::int64_t MicrosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// The data module connected before the first unit, as a run's client has it.
class ToolUnitClient final : public UnitClient {
public:
    ToolUnitClient(const TestDatabase& database, const WayOfWriting& way)
        : module_(nullptr,
                  TConnectionTarget{database.Server(), database.DBFile(), database.User(), database.Password()}),
          rows_(way.UnitRows())
    {
        LoadBuiltInPictures(bitmap_, jpeg_);
        if (!module_.OpenDatabase())
            throw std::runtime_error("DM_BlobBDE cannot connect to " + database.Location());
        // Without a mode writer_ stays null, and that null is what sends WriteUnit to InsertBlob.
        if (way.Mode)
            writer_ = MakeUnitWriter(module_, *way.Mode, PicturePayload(bitmap_, jpeg_).RowBlobs());
    }
    ~ToolUnitClient() override
    {
        // The writer was made on module_, so it must go before the connection closes. Left to
        // member destruction, it would outlive CloseDatabase, since members are destroyed after
        // this body.
        writer_.reset();
        module_.CloseDatabase();
    }

    std::int64_t WriteUnit() override
    {
        const auto start = std::chrono::steady_clock::now();
        if (!writer_) {
            // A false return becomes an exception, so the time of a failed unit cannot be taken
            // for a sample.
            if (!module_.InsertBlob(bitmap_, jpeg_, jpeg_, jpeg_))
                throw std::runtime_error("InsertBlob failed");
        } else if (!writer_->Write(rows_)) {
            throw std::runtime_error("the runner's writer failed: " + writer_->Steps().Failure);
        }
        return MicrosecondsSince(start);
    }

private:
    TDM_BlobBDE module_;
    TPicture bitmap_;
    TPicture jpeg_;
    const std::int32_t rows_;
    std::unique_ptr<UnitWriter> writer_;
};

class ReferenceUnitClient final : public UnitClient {
public:
    explicit ReferenceUnitClient(const TestDatabase& database)
        : loop_(database, ReferenceLoop::IdTransaction::ReadWrite)
    {
    }
    std::int64_t WriteUnit() override { return loop_.InsertRow(); }

private:
    ReferenceLoop loop_;
};

class WritingUnitClient final : public UnitClient {
public:
    WritingUnitClient(const TestDatabase& database, const WritingMode& mode) : loop_(database, mode) {}
    std::int64_t WriteUnit() override { return loop_.WriteUnit(); }

private:
    WritingLoop loop_;
};

}  // namespace

std::vector<WayOfWriting> WaysOfWriting()
{
    std::vector<WayOfWriting> ways = {
        {"window's insert", std::nullopt},
        {"tx of 10", WritingMode{10, {}, 0}},
        {"stream, 4K a call", WritingMode{1, {TBlobType::Stream, 4096}, 0}},
    };
    // The batch ways are added only here, so an older client library gets a list of three instead
    // of a failure while running.
    if (ClientLibraryMajorVersion() >= 4) {
        ways.push_back({"batch of 50", WritingMode{std::nullopt, {}, 50}});
        ways.push_back({"batch of 50, stream", WritingMode{std::nullopt, {TBlobType::Stream, MaxBlobSegment}, 50}});
    }
    return ways;
}

std::unique_ptr<UnitClient> ToolClient(const TestDatabase& database, const WayOfWriting& way)
{
    return std::make_unique<ToolUnitClient>(database, way);
}

std::unique_ptr<UnitClient> NativeClient(const TestDatabase& database, const WayOfWriting& way)
{
    // Tested before the mode is dereferenced below.
    if (!way.Mode)
        return std::make_unique<ReferenceUnitClient>(database);
    return std::make_unique<WritingUnitClient>(database, *way.Mode);
}

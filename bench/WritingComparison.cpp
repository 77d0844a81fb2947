/*
 * Times the runner's writer and the native WritingLoop on the same modes and collects the time per
 * row of each. For every mode, both sides get a fresh database and one connection that lasts
 * through all blocks, so connecting is not part of a sample. Within a block the sides run one
 * after the other, which spreads slow drifts of the machine over both. A failure on either side
 * raises and ends the whole comparison.
 */
#include "bench/WritingComparison.h"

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
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// The runner's writer on a connection of its own, as a client of a run has it.
class ToolWriter {
public:
    ToolWriter(const TestDatabase& database, const WritingMode& mode)
        : module_(
              nullptr,
              TConnectionTarget{database.Server(), database.DBFile(), database.User(), database.Password()}),
          rows_(mode.UnitRows())
    {
        TPicture bitmap;
        TPicture jpeg;
        LoadBuiltInPictures(bitmap, jpeg);
        if (!module_.OpenDatabase())
            throw std::runtime_error("DM_BlobBDE cannot connect to " + database.Location());
        writer_ = MakeUnitWriter(module_, mode, PicturePayload(bitmap, jpeg).RowBlobs());
    }
    ~ToolWriter()
    {
        // The writer works on module_, so it is released while the connection is still open.
        writer_.reset();
        module_.CloseDatabase();
    }

    std::int64_t WriteUnit()
    {
        // The clock covers Write alone; the pictures were turned into row blobs in the
        // constructor.
        const auto start = std::chrono::steady_clock::now();
        if (!writer_->Write(rows_))
            throw std::runtime_error("the runner's writer failed: " + writer_->Steps().Failure);
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    }

private:
    TDM_BlobBDE module_;
    const std::int32_t rows_;
    std::unique_ptr<UnitWriter> writer_;
};

}  // namespace

std::vector<WritingComparison> CompareWritingModes(int blocks, int blockRows,
                                                   const std::function<TestDatabase()>& fresh)
{
    std::vector<std::pair<std::string, WritingMode>> modes = {
        {"tx of 10", WritingMode{10, {}, 0}},
        {"stream, 4K a call", WritingMode{1, {TBlobType::Stream, 4096}, 0}},
    };
    if (ClientLibraryMajorVersion() >= 4) {
        modes.push_back({"batch of 50", WritingMode{1, {}, 50}});
        modes.push_back({"batch of 50, stream", WritingMode{1, {TBlobType::Stream, MaxBlobSegment}, 50}});
    }
    std::vector<WritingComparison> compared;
    for (const auto& [name, mode] : modes) {
        std::fprintf(stderr, "==> writing: %s\n", name.c_str());
        const TestDatabase toolDatabase = fresh();
        const TestDatabase nativeDatabase = fresh();
        // Both writers are declared after the databases, so they are destroyed first and let go of
        // their connections while the databases still exist.
        ToolWriter tool(toolDatabase, mode);
        WritingLoop native(nativeDatabase, mode);
        // With blockRows at 100, a unit of 10 rows gives 10 units a side; a unit of 50 rows gives
        // 2, which is raised to 3.
        const int rows = mode.UnitRows();
        // A few units a side in every block, however large they are.
        const int units = std::max(3, blockRows / rows);
        WritingComparison comparison{name, {}, {}};
        // The first unit of each pays for once-only work and is not counted.
        tool.WriteUnit();
        native.WriteUnit();
        for (int block = 0; block < blocks; ++block) {
            // Which side goes first turns from block to block.
            for (int side = 0; side < 2; ++side) {
                // Block 0 starts with the tool (0 + 0 is even), block 1 with the native loop (1 +
                // 0 is odd).
                const bool toolSide = (block + side) % 2 == 0;
                for (int unit = 0; unit < units; ++unit) {
                    // Adding half the rows before dividing rounds to the nearest microsecond: 1237
                    // µs over 10 rows is 1242 / 10 = 124, not 123.
                    const std::int64_t us = toolSide ? tool.WriteUnit() : native.WriteUnit();
                    (toolSide ? comparison.tool : comparison.native).Add((us + rows / 2) / rows);
                }
            }
        }
        compared.push_back(std::move(comparison));
    }
    return compared;
}

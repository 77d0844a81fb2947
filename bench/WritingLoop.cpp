/*
 * Writes commit units straight on Firebird's client API, as a yardstick for the runner's writer.
 * The constructor prepares what units share: the statements, the blob bytes and, for a batch mode,
 * the batch itself. WriteUnit then starts a transaction, fills the one parameter buffer row by
 * row, sends the rows and commits. Because that buffer is shared, each row must be handed over
 * before the next is filled in, and one loop must not write two units at once.
 */
#include "bench/WritingLoop.h"

#include "bench/NativeConnection.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

using fbapi::RaisingStatus;
using fbapi::Ref;

namespace {

// The block is a version byte followed by one item: its tag, the length of its value (1) and the
// value byte.
std::vector<unsigned char> BlobParameters(TBlobType type)
{
    return {
        isc_bpb_version1, isc_bpb_type, 1,
        static_cast<unsigned char>(type == TBlobType::Stream ? isc_bpb_type_stream : isc_bpb_type_segmented)};
}

}  // namespace

struct WritingLoop::Native {
    // A batch lets the insert draw the ids, so its parameters are the blobs alone; otherwise the
    // id is the first parameter and the blobs follow.
    Native(const TestDatabase& database, const WritingMode& writing)
        : mode(writing), bpb(BlobParameters(writing.Blobs.Type)), blobs(PictureBlobs()),
          statements(database, writing.Batch > 0 ? NativeStatements::Ids::ByInsert : NativeStatements::Ids::Drawn,
                     "writing loop")
    {
    }

    WritingMode mode;
    std::vector<unsigned char> bpb;
    std::array<std::vector<unsigned char>, NativeBlobCount> blobs;
    NativeStatements statements;
    // Released before the statements it was made from.
    Ref<Firebird::IBatch> batch;

    ISC_QUAD WriteBlob(Firebird::ITransaction* transaction, const std::vector<unsigned char>& bytes)
    {
        RaisingStatus status;
        ISC_QUAD id{};
        Ref<Firebird::IBlob> blob(statements.Attachment()->createBlob(
            &status, transaction, &id, static_cast<unsigned>(bpb.size()), bpb.data()));
        // With segments of 4096, a blob of 10000 bytes goes out as 4096, 4096 and 1808. No bytes
        // means no segment, and the blob is created empty.
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t length = std::min(mode.Blobs.SegmentBytes, bytes.size() - done);
            blob->putSegment(&status, static_cast<unsigned>(length), bytes.data() + done);
            done += length;
        }
        // Closing completes the blob, which has to happen before the insert stores its id in a
        // row.
        blob.End([&](Firebird::IBlob* b) { b->close(&status); });
        return id;
    }

    // Puts one blob into the batch and its id into the parameters at offset. appendBlobData
    // continues the blob added last, so a blob must be finished before the next one starts.
    void AddToBatch(const std::vector<unsigned char>& bytes, unsigned offset)
    {
        RaisingStatus status;
        ISC_QUAD id{};
        const std::size_t first = std::min(mode.Blobs.SegmentBytes, bytes.size());
        batch->addBlob(&status, static_cast<unsigned>(first), bytes.data(), &id, 0, nullptr);
        for (std::size_t done = first; done < bytes.size();) {
            const std::size_t length = std::min(mode.Blobs.SegmentBytes, bytes.size() - done);
            batch->appendBlobData(&status, static_cast<unsigned>(length), bytes.data() + done);
            done += length;
        }
        std::memcpy(statements.Parameters() + offset, &id, sizeof id);
    }
};

WritingLoop::WritingLoop(const TestDatabase& database, const WritingMode& mode)
    : native_(std::make_unique<Native>(database, mode))
{
    Native& n = *native_;
    // Without a batch, the prepared insert is executed row by row and nothing more is needed.
    if (mode.Batch == 0)
        return;
    RaisingStatus status;
    std::size_t rowBytes = 0;
    for (const auto& blob : n.blobs)
        rowBytes += blob.size();
    fbapi::Disposable<Firebird::IXpbBuilder> parameters(
        fbapi::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::BATCH, nullptr, 0));
    // Execution goes on past a failing row, and the completion state keeps a result for each row,
    // which WriteUnit reads.
    parameters->insertInt(&status, Firebird::IBatch::TAG_MULTIERROR, 1);
    parameters->insertInt(&status, Firebird::IBatch::TAG_RECORD_COUNTS, 1);
    // With this policy Firebird makes the blob ids, and addBlob hands them back through its id
    // argument.
    parameters->insertInt(&status, Firebird::IBatch::TAG_BLOB_POLICY, Firebird::IBatch::BLOB_ID_ENGINE);
    // Room for twice the blob bytes of a batch plus 1 MiB, at most 256 MiB. Rows of 1,000,000
    // bytes in a batch of 50 give 101,048,576 bytes; rows of 3,000,000 would pass the limit and
    // get 268,435,456.
    parameters->insertInt(&status, Firebird::IBatch::TAG_BUFFER_BYTES_SIZE,
                          static_cast<int>(std::min<std::size_t>(2 * rowBytes * mode.Batch + (1 << 20), 256u << 20)));
    n.batch = Ref<Firebird::IBatch>(n.statements.Insert()->createBatch(&status, n.statements.InsertInput(),
                                                                       parameters->getBufferLength(&status),
                                                                       parameters->getBuffer(&status)));
    // addBlob passes no parameter block of its own, so this default decides the blob type. It must
    // be set before the first blob is added.
    n.batch->setDefaultBpb(&status, static_cast<unsigned>(n.bpb.size()), n.bpb.data());
}

// Defined here because unique_ptr needs the complete Native to delete it.
WritingLoop::~WritingLoop() = default;

std::int64_t WritingLoop::WriteUnit()
{
    Native& n = *native_;
    NativeStatements& s = n.statements;
    const auto start = std::chrono::steady_clock::now();
    RaisingStatus status;
    fbapi::Transaction unit = StartNatively(s.Attachment(), ReadWriteTpb);
    const std::int32_t rows = n.mode.UnitRows();
    if (n.mode.Batch > 0) {
        for (std::int32_t row = 0; row < rows; ++row) {
            // The blobs start at parameter 0 here, since the insert draws the id; in the other
            // branch they start at 1.
            for (unsigned i = 0; i < NativeBlobCount; ++i)
                n.AddToBatch(n.blobs[i], s.Offset(i));
            n.batch->add(&status, 1, s.Parameters());
        }
        // Refused rows are reported in the state and do not raise by themselves, so each is
        // checked before the commit.
        fbapi::Disposable<Firebird::IBatchCompletionState> state(n.batch->execute(&status, unit.get()));
        for (unsigned row = 0; row < state->getSize(&status); ++row)
            if (state->getState(&status, row) == Firebird::IBatchCompletionState::EXECUTE_FAILED)
                throw std::runtime_error("the writing loop's batch refused a row");
    } else {
        for (std::int32_t row = 0; row < rows; ++row) {
            const std::int32_t id = s.DrawId(unit.get());
            std::memcpy(s.Parameters() + s.Offset(0), &id, sizeof id);
            for (unsigned i = 0; i < NativeBlobCount; ++i) {
                const ISC_QUAD blobId = n.WriteBlob(unit.get(), n.blobs[i]);
                std::memcpy(s.Parameters() + s.Offset(i + 1), &blobId, sizeof blobId);
            }
            s.Insert()->execute(&status, unit.get(), s.InsertInput(), s.Parameters(), nullptr, nullptr);
        }
    }
    unit.Commit();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

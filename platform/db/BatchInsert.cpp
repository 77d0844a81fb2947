/*
 * Prepares one INSERT and sends its rows through a Firebird batch. The constructor checks the
 * parameters, settles how blobs travel and opens the first batch; Add then puts each row's blob
 * ids into one reused message, and Execute runs what has gathered and turns the completion state
 * into a text per refused row. The statement and the parameter blocks outlive a batch, so that
 * after a failure has dropped it the next call can open another.
 */
#include "platform/db/BatchInsert.h"

#include "platform/db/BlobWrite.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"

#include <algorithm>
#include <cstring>

using fbapi::RaisingStatus;
using fbapi::Ref;

namespace {

constexpr unsigned SqlDialect = 3;

// The refusals of an execution that Firebird keeps the words of, its default.
constexpr int DetailedRefusals = 64;

// With registered blobs a row takes its message and the ids of its blobs.
std::size_t RegisteredBufferNeeded(std::int32_t rows, unsigned messageBytes, std::size_t blobs)
{
    // For 1000 rows of one blob with a 16-byte message: 16 + 8 + 8 = 32 bytes a row, so 32000 +
    // 65536 = 97536 in all.
    const std::size_t perRow = messageBytes + 8 + blobs * sizeof(ISC_QUAD);
    return static_cast<std::size_t>(rows) * perRow + (64u << 10);
}

}  // namespace

struct TBatchInsert::Batch {
    // Declared before batch, so that destruction, which runs in reverse order, lets the batch go
    // before its statement.
    Ref<Firebird::IStatement> statement;
    Ref<Firebird::IMessageMetadata> input;
    // The finished parameter block, kept because every fresh batch is made from it again.
    std::vector<unsigned char> parameters;
    std::vector<unsigned char> bpb;
    // None from a failure until the next call.
    Ref<Firebird::IBatch> batch;
    std::vector<unsigned char> message;
    // Where each parameter's blob id lies in message, in parameter order.
    std::vector<unsigned> offsets;

    // The batch that takes the next call: the one open, or a fresh one on the statement.
    Firebird::IBatch* Current()
    {
        if (!batch) {
            RaisingStatus status;
            batch = Ref<Firebird::IBatch>(statement->createBatch(&status, input.get(),
                                                                 static_cast<unsigned>(parameters.size()),
                                                                 parameters.data()));
            // Add passes no parameter block of its own with an inline blob, so the blob type has
            // to come from this default, set before the first blob.
            batch->setDefaultBpb(&status, static_cast<unsigned>(bpb.size()), bpb.data());
        }
        return batch.get();
    }

    // Cancels the batch, so that nothing a failure left in it is run later, and lets it go; the
    // statement allows one batch at a time. A cancel that fails as well adds nothing to the failure
    // under way.
    void Drop() noexcept
    {
        if (!batch)
            return;
        try {
            RaisingStatus status;
            batch->cancel(&status);
        } catch (const EDatabaseError&) {
        }
        batch.reset();
    }
};

TBatchInsert::TBatchInsert(TDatabase& database, const std::string& sql, TBlobWriting writing,
                           std::int32_t rowsPerBatch, std::size_t rowBlobBytes, std::size_t bufferLimit)
    : database_(database), writing_(writing), batch_(std::make_unique<Batch>())
{
    TDatabase::Connection& connection = database_.RequireConnection();
    Firebird::ITransaction* transaction = ActiveTransaction(connection);
    RaisingStatus status;
    Batch& b = *batch_;
    b.statement = Ref<Firebird::IStatement>(
        connection.attachment->prepare(&status, transaction, 0, sql.c_str(), SqlDialect, 0));
    b.input = Ref<Firebird::IMessageMetadata>(b.statement->getInputMetadata(&status));
    const unsigned count = b.input->getCount(&status);
    for (unsigned i = 0; i < count; ++i) {
        // The lowest bit only says that the parameter may be null: 520 and 521 are both SQL_BLOB.
        if ((b.input->getType(&status, i) & ~1u) != SQL_BLOB)
            throw EDatabaseError("The batch's insert takes blobs alone");
        b.offsets.push_back(b.input->getOffset(&status, i));
    }
    b.message.assign(b.input->getMessageLength(&status), 0);
    // The null flags are cleared once for all rows, since Add overwrites only the ids; an empty
    // span is therefore stored as an empty blob, not as null.
    for (unsigned i = 0; i < count; ++i) {
        const std::int16_t notNull = 0;
        std::memcpy(b.message.data() + b.input->getNullOffset(&status, i), &notNull, sizeof notNull);
    }

    blobs_ = BatchBlobsFor(writing, rowsPerBatch, rowBlobBytes, count, bufferLimit);
    // The limit of MaxBatchBuffer also keeps the size within the int that insertInt takes below.
    const std::size_t bufferBytes =
        std::min(blobs_ == TBatchBlobs::Inline
                     ? InlineBufferBytes(rowsPerBatch, rowBlobBytes, count, writing.SegmentBytes)
                     : RegisteredBufferNeeded(rowsPerBatch, b.input->getAlignedLength(&status), count),
                 std::min(bufferLimit, MaxBatchBuffer));
    fbapi::Disposable<Firebird::IXpbBuilder> parameters(
        fbapi::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::BATCH, nullptr, 0));
    // With this the execution goes on past a refused row, so that one refusal does not keep the
    // later rows from being tried.
    parameters->insertInt(&status, Firebird::IBatch::TAG_MULTIERROR, 1);
    parameters->insertInt(&status, Firebird::IBatch::TAG_RECORD_COUNTS, 1);
    parameters->insertInt(&status, Firebird::IBatch::TAG_DETAILED_ERRORS, DetailedRefusals);
    // The ids of inline blobs are made for us, which is why Add takes each id from the call and
    // never chooses one.
    parameters->insertInt(&status, Firebird::IBatch::TAG_BLOB_POLICY, Firebird::IBatch::BLOB_ID_ENGINE);
    parameters->insertInt(&status, Firebird::IBatch::TAG_BUFFER_BYTES_SIZE, static_cast<int>(bufferBytes));
    const unsigned char* block = parameters->getBuffer(&status);
    // Copied, because the block belongs to the builder, which goes at the end of this constructor.
    b.parameters.assign(block, block + parameters->getBufferLength(&status));
    b.bpb = BlobParameters(writing.Type);
    // Opened now rather than by the first Add, so that a missing batch interface shows at
    // construction.
    b.Current();
}

// Defined here because the unique_ptr needs the complete Batch to delete it.
TBatchInsert::~TBatchInsert() = default;

void TBatchInsert::Add(std::span<const std::span<const std::uint8_t>> blobs)
{
    TDatabase::Connection& connection = database_.RequireConnection();
    Firebird::ITransaction* transaction = ActiveTransaction(connection);
    Batch& b = *batch_;
    // Checked ahead of the try block: a wrong number of blobs raises but leaves the batch and the
    // rows already in it.
    if (blobs.size() != b.offsets.size())
        throw EDatabaseError("The batch's insert takes " + std::to_string(b.offsets.size()) + " blobs, not " +
                             std::to_string(blobs.size()));
    try {
        Firebird::IBatch* batch = b.Current();
        RaisingStatus status;
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            const std::span<const std::uint8_t> bytes = blobs[i];
            ISC_QUAD id{};
            if (blobs_ == TBatchBlobs::Registered) {
                // The blob is written in the transaction that Execute will run in; the row's
                // message then carries the id that registerBlob gives, not the one written.
                const ISC_QUAD written = WriteBlob(connection.attachment.get(), transaction, bytes, writing_);
                batch->registerBlob(&status, &written, &id);
            } else {
                // The first call makes the blob, each later one appends a segment.
                const std::size_t first = std::min(writing_.SegmentBytes, bytes.size());
                // With segments of 32768, a blob of 70000 bytes goes as 32768 here, then 32768 and
                // 4464 in the loop; an empty one makes this call alone, with length 0.
                batch->addBlob(&status, static_cast<unsigned>(first), bytes.data(), &id, 0, nullptr);
                for (std::size_t done = first; done < bytes.size();) {
                    const std::size_t length = std::min(writing_.SegmentBytes, bytes.size() - done);
                    batch->appendBlobData(&status, static_cast<unsigned>(length), bytes.data() + done);
                    done += length;
                }
            }
            std::memcpy(b.message.data() + b.offsets[i], &id, sizeof id);
        }
        batch->add(&status, 1, b.message.data());
    } catch (...) {
        b.Drop();
        throw;
    }
}

std::int64_t TBatchInsert::InlineBlobBytes() const
{
    // After a failure there is no batch to ask, and asking does not open one.
    if (!batch_->batch)
        return 0;
    RaisingStatus status;
    const unsigned char items[] = {Firebird::IBatch::INF_BLOBS_BYTES_SIZE};
    unsigned char answer[32] = {};
    batch_->batch->getInfo(&status, sizeof items, items, sizeof answer, answer);
    if (answer[0] != Firebird::IBatch::INF_BLOBS_BYTES_SIZE)
        return 0;
    // The answer is a tag byte, a length of two bytes and then the number in that many bytes, so
    // the value starts at offset 3.
    const auto length = static_cast<short>(isc_portable_integer(answer + 1, 2));
    return isc_portable_integer(answer + 3, length);
}

std::vector<std::optional<std::string>> TBatchInsert::Execute()
{
    // Outside the try block, so that a missing transaction raises without cancelling the rows
    // added.
    Firebird::ITransaction* transaction = ActiveTransaction(database_.RequireConnection());
    try {
        RaisingStatus status;
        fbapi::Disposable<Firebird::IBatchCompletionState> state(batch_->Current()->execute(&status, transaction));
        // Every failed row gets the general text first, and the second pass replaces it where
        // Firebird kept the words. Of 100 refusals, the first 64 are asked for and the other 36
        // keep the general text.
        std::vector<std::optional<std::string>> rows(state->getSize(&status));
        for (unsigned row = 0; row < rows.size(); ++row)
            if (state->getState(&status, row) == Firebird::IBatchCompletionState::EXECUTE_FAILED)
                rows[row] = "refused; Firebird keeps the words of a batch's first " +
                    std::to_string(DetailedRefusals) + " refusals only";
        // Asking for the words of a refusal past them raises: the asking ends there.
        fbapi::Disposable<Firebird::IStatus> refusal(fbapi::Master()->getStatus());
        int asked = 0;
        for (unsigned row = 0; row < rows.size() && asked < DetailedRefusals; ++row) {
            if (!rows[row])
                continue;
            ++asked;
            // The one status object serves all rows, so the previous refusal is cleared from it
            // first.
            refusal->init();
            try {
                RaisingStatus words;
                state->getStatus(&words, refusal.get(), row);
            } catch (const EDatabaseError&) {
                // This row and the later refused ones keep the general text; the execution itself
                // still counts as done.
                break;
            }
            rows[row] = fbapi::FormatStatus(refusal.get());
        }
        return rows;
    } catch (...) {
        // Reached only when a call raises; refused rows are part of a normal return and leave the
        // batch open.
        batch_->Drop();
        throw;
    }
}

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

constexpr unsigned SqlDialect = 3;
constexpr std::size_t BlobCount = 4;
std::vector<unsigned char> BlobParameters(TBlobType type)
{
    return {
        isc_bpb_version1, isc_bpb_type, 1,
        static_cast<unsigned char>(type == TBlobType::Stream ? isc_bpb_type_stream : isc_bpb_type_segmented)};
}

}  // namespace

struct WritingLoop::Native {
    WritingMode mode;
    std::vector<unsigned char> bpb;
    std::array<std::vector<unsigned char>, BlobCount> blobs;
    // Declared before the statements, so that it is released after them.
    Ref<Firebird::IAttachment> attachment;

    Ref<Firebird::IStatement> nextId;
    Ref<Firebird::IMessageMetadata> idOutput;
    std::vector<unsigned char> idRow;
    unsigned idOffset = 0;

    Ref<Firebird::IStatement> insert;
    Ref<Firebird::IMessageMetadata> insertInput;
    std::vector<unsigned char> parameters;
    std::vector<unsigned> offsets;
    Ref<Firebird::IBatch> batch;

    ISC_QUAD WriteBlob(Firebird::ITransaction* transaction, const std::vector<unsigned char>& bytes)
    {
        RaisingStatus status;
        ISC_QUAD id{};
        Ref<Firebird::IBlob> blob(
            attachment->createBlob(&status, transaction, &id, static_cast<unsigned>(bpb.size()), bpb.data()));
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t length = std::min(mode.Blobs.SegmentBytes, bytes.size() - done);
            blob->putSegment(&status, static_cast<unsigned>(length), bytes.data() + done);
            done += length;
        }
        blob.End([&](Firebird::IBlob* b) { b->close(&status); });
        return id;
    }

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
        std::memcpy(parameters.data() + offset, &id, sizeof id);
    }
};

WritingLoop::WritingLoop(const TestDatabase& database, const WritingMode& mode)
    : native_(std::make_unique<Native>())
{
    Native& n = *native_;
    n.mode = mode;
    n.bpb = BlobParameters(mode.Blobs.Type);
    const std::vector<unsigned char> bitmap = SourceFileBytes("run/pictures/blob.bmp");
    const std::vector<unsigned char> jpeg = SourceFileBytes("run/pictures/blob.jpg");
    n.blobs = {bitmap, jpeg, jpeg, jpeg};

    RaisingStatus status;
    n.attachment = AttachNatively(database);

    fbapi::Transaction prepare(n.attachment.get(), static_cast<unsigned>(ReadWriteTpb.size()),
                               ReadWriteTpb.data());
    if (mode.Batch == 0) {
        n.nextId = Ref<Firebird::IStatement>(n.attachment->prepare(
            &status, prepare.get(), 0, "SELECT GEN_ID(GEN_BLOB_ID, 1) FROM RDB$DATABASE", SqlDialect,
            Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        n.idOutput = Ref<Firebird::IMessageMetadata>(n.nextId->getOutputMetadata(&status));
        n.idRow.resize(n.idOutput->getMessageLength(&status));
        n.idOffset = n.idOutput->getOffset(&status, 0);
    }
    n.insert = Ref<Firebird::IStatement>(n.attachment->prepare(
        &status, prepare.get(), 0,
        mode.Batch == 0 ? "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (?, ?, ?, ?, ?)"
                        : "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (NEXT VALUE FOR "
                          "GEN_BLOB_ID, ?, ?, ?, ?)",
        SqlDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    n.insertInput = Ref<Firebird::IMessageMetadata>(n.insert->getInputMetadata(&status));
    n.parameters.assign(n.insertInput->getMessageLength(&status), 0);
    for (unsigned i = 0; i < n.insertInput->getCount(&status); ++i)
        n.offsets.push_back(n.insertInput->getOffset(&status, i));
    if (mode.Batch > 0) {
        std::size_t rowBytes = 0;
        for (const auto& blob : n.blobs)
            rowBytes += blob.size();
        fbapi::Disposable<Firebird::IXpbBuilder> parameters(
            fbapi::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::BATCH, nullptr, 0));
        parameters->insertInt(&status, Firebird::IBatch::TAG_MULTIERROR, 1);
        parameters->insertInt(&status, Firebird::IBatch::TAG_RECORD_COUNTS, 1);
        parameters->insertInt(&status, Firebird::IBatch::TAG_BLOB_POLICY, Firebird::IBatch::BLOB_ID_ENGINE);
        parameters->insertInt(
            &status, Firebird::IBatch::TAG_BUFFER_BYTES_SIZE,
            static_cast<int>(std::min<std::size_t>(2 * rowBytes * mode.Batch + (1 << 20), 256u << 20)));
        n.batch = Ref<Firebird::IBatch>(n.insert->createBatch(&status, n.insertInput.get(),
                                                              parameters->getBufferLength(&status),
                                                              parameters->getBuffer(&status)));
        n.batch->setDefaultBpb(&status, static_cast<unsigned>(n.bpb.size()), n.bpb.data());
    }
    prepare.Commit();
}

WritingLoop::~WritingLoop()
{
    Native& n = *native_;
    n.batch.reset();
    n.nextId.reset();
    n.insert.reset();
    n.idOutput.reset();
    n.insertInput.reset();
    DetachNatively(n.attachment, "writing loop");
}

std::int64_t WritingLoop::WriteUnit()
{
    Native& n = *native_;
    const auto start = std::chrono::steady_clock::now();
    RaisingStatus status;
    fbapi::Transaction unit(n.attachment.get(), static_cast<unsigned>(ReadWriteTpb.size()),
                            ReadWriteTpb.data());
    const std::int32_t rows = n.mode.UnitRows();
    if (n.mode.Batch > 0) {
        for (std::int32_t row = 0; row < rows; ++row) {
            for (std::size_t i = 0; i < BlobCount; ++i)
                n.AddToBatch(n.blobs[i], n.offsets[i]);
            n.batch->add(&status, 1, n.parameters.data());
        }
        fbapi::Disposable<Firebird::IBatchCompletionState> state(n.batch->execute(&status, unit.get()));
        for (unsigned row = 0; row < state->getSize(&status); ++row)
            if (state->getState(&status, row) == Firebird::IBatchCompletionState::EXECUTE_FAILED)
                throw std::runtime_error("the writing loop's batch refused a row");
    } else {
        for (std::int32_t row = 0; row < rows; ++row) {
            n.nextId->execute(&status, unit.get(), nullptr, nullptr, n.idOutput.get(), n.idRow.data());
            std::int64_t id = 0;
            std::memcpy(&id, n.idRow.data() + n.idOffset, sizeof id);
            const auto id32 = static_cast<std::int32_t>(id);
            std::memcpy(n.parameters.data() + n.offsets[0], &id32, sizeof id32);
            for (std::size_t i = 0; i < BlobCount; ++i) {
                const ISC_QUAD blobId = n.WriteBlob(unit.get(), n.blobs[i]);
                std::memcpy(n.parameters.data() + n.offsets[i + 1], &blobId, sizeof blobId);
            }
            n.insert->execute(&status, unit.get(), n.insertInput.get(), n.parameters.data(), nullptr,
                              nullptr);
        }
    }
    unit.Commit();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

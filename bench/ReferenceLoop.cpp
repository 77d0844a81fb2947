#include "bench/ReferenceLoop.h"

#include "bench/NativeConnection.h"
#include "platform/db/FirebirdApi.h"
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
// The client API takes at most this many bytes of a blob in one call.
constexpr std::size_t MaxSegment = 65535;
constexpr std::size_t BlobCount = 4;

// Its own blob writer, not the layer's TBlobStream: the reference is what the tool is measured
// against, so it shares none of the tool's code on the path it times, and a fault or a cost in the
// layer cannot hide by showing on both sides.
ISC_QUAD WriteBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                   const std::vector<unsigned char>& bytes)
{
    RaisingStatus status;
    ISC_QUAD id{};
    Ref<Firebird::IBlob> blob(attachment->createBlob(&status, transaction, &id, 0, nullptr));
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t length = std::min(MaxSegment, bytes.size() - done);
        blob->putSegment(&status, static_cast<unsigned>(length), bytes.data() + done);
        done += length;
    }
    blob.End([&](Firebird::IBlob* b) { b->close(&status); });
    return id;
}

fbapi::Transaction Start(Firebird::IAttachment* attachment, const std::array<unsigned char, 5>& tpb)
{
    return fbapi::Transaction(attachment, static_cast<unsigned>(tpb.size()), tpb.data());
}

}  // namespace

struct ReferenceLoop::Native {
    // Declared first, so that it is released after the statements.
    Ref<Firebird::IAttachment> attachment;
    const std::array<unsigned char, 5>* idTpb = nullptr;

    Ref<Firebird::IStatement> nextId;
    Ref<Firebird::IMessageMetadata> idOutput;
    std::vector<unsigned char> idRow;
    unsigned idOffset = 0;

    Ref<Firebird::IStatement> insert;
    Ref<Firebird::IMessageMetadata> insertInput;
    std::vector<unsigned char> parameters;
    unsigned idParameterOffset = 0;
    std::array<unsigned, BlobCount> blobOffsets{};

    std::array<std::vector<unsigned char>, BlobCount> blobs;
};

ReferenceLoop::ReferenceLoop(const TestDatabase& database, IdTransaction idTransaction)
    : native_(std::make_unique<Native>())
{
    Native& n = *native_;
    n.idTpb = idTransaction == IdTransaction::ReadOnly ? &ReadOnlyTpb : &ReadWriteTpb;
    const std::vector<unsigned char> bitmap = SourceFileBytes("run/pictures/blob.bmp");
    const std::vector<unsigned char> jpeg = SourceFileBytes("run/pictures/blob.jpg");
    n.blobs = {bitmap, jpeg, jpeg, jpeg};

    RaisingStatus status;
    n.attachment = AttachNatively(database);

    fbapi::Transaction prepare = Start(n.attachment.get(), ReadWriteTpb);
    n.nextId = Ref<Firebird::IStatement>(
        n.attachment->prepare(&status, prepare.get(), 0, "SELECT GEN_ID(GEN_BLOB_ID, 1) FROM RDB$DATABASE",
                              SqlDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    n.idOutput = Ref<Firebird::IMessageMetadata>(n.nextId->getOutputMetadata(&status));
    n.idRow.resize(n.idOutput->getMessageLength(&status));
    if ((n.idOutput->getType(&status, 0) & ~1u) != SQL_INT64)
        throw std::runtime_error("GEN_ID is expected to answer a BIGINT");
    n.idOffset = n.idOutput->getOffset(&status, 0);

    n.insert = Ref<Firebird::IStatement>(
        n.attachment->prepare(&status, prepare.get(), 0,
                              "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (?, ?, ?, ?, ?)",
                              SqlDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    n.insertInput = Ref<Firebird::IMessageMetadata>(n.insert->getInputMetadata(&status));
    // Every parameter is set on each row, so their null indicators stay 0 from here on.
    n.parameters.assign(n.insertInput->getMessageLength(&status), 0);
    n.idParameterOffset = n.insertInput->getOffset(&status, 0);
    for (unsigned i = 0; i < BlobCount; ++i)
        n.blobOffsets[i] = n.insertInput->getOffset(&status, i + 1);
    prepare.Commit();
}

ReferenceLoop::~ReferenceLoop()
{
    Native& n = *native_;
    n.nextId.reset();
    n.insert.reset();
    n.idOutput.reset();
    n.insertInput.reset();
    DetachNatively(n.attachment, "reference loop");
}

std::int64_t ReferenceLoop::InsertRow()
{
    Native& n = *native_;
    const auto start = std::chrono::steady_clock::now();
    RaisingStatus status;

    // A singleton SELECT answers in the one exchange of execute; no cursor is needed.
    fbapi::Transaction idTransaction = Start(n.attachment.get(), *n.idTpb);
    n.nextId->execute(&status, idTransaction.get(), nullptr, nullptr, n.idOutput.get(), n.idRow.data());
    idTransaction.Commit();
    std::int64_t id = 0;
    std::memcpy(&id, n.idRow.data() + n.idOffset, sizeof id);
    const auto id32 = static_cast<std::int32_t>(id);
    std::memcpy(n.parameters.data() + n.idParameterOffset, &id32, sizeof id32);

    fbapi::Transaction row = Start(n.attachment.get(), ReadWriteTpb);
    for (std::size_t i = 0; i < BlobCount; ++i) {
        const ISC_QUAD blobId = WriteBlob(n.attachment.get(), row.get(), n.blobs[i]);
        std::memcpy(n.parameters.data() + n.blobOffsets[i], &blobId, sizeof blobId);
    }
    n.insert->execute(&status, row.get(), n.insertInput.get(), n.parameters.data(), nullptr, nullptr);
    row.Commit();

    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

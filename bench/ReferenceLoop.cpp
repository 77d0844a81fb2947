#include "bench/ReferenceLoop.h"

#include "bench/NativeConnection.h"
#include "platform/db/FirebirdApi.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

using fbapi::RaisingStatus;
using fbapi::Ref;

namespace {

// The client API takes at most this many bytes of a blob in one call.
constexpr std::size_t MaxSegment = 65535;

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

}  // namespace

struct ReferenceLoop::Native {
    Native(const TestDatabase& database, IdTransaction idTransaction)
        : statements(database, NativeStatements::Ids::Drawn, "reference loop"),
          idTpb(idTransaction == IdTransaction::ReadOnly ? &ReadOnlyTpb : &ReadWriteTpb), blobs(PictureBlobs())
    {
    }

    NativeStatements statements;
    const std::array<unsigned char, 5>* idTpb;
    std::array<std::vector<unsigned char>, NativeBlobCount> blobs;
};

ReferenceLoop::ReferenceLoop(const TestDatabase& database, IdTransaction idTransaction)
    : native_(std::make_unique<Native>(database, idTransaction))
{
}

ReferenceLoop::~ReferenceLoop() = default;

std::int64_t ReferenceLoop::InsertRow()
{
    NativeStatements& s = native_->statements;
    Firebird::IAttachment* attachment = s.Attachment();
    const auto start = std::chrono::steady_clock::now();
    RaisingStatus status;

    fbapi::Transaction idTransaction = StartNatively(attachment, *native_->idTpb);
    const std::int32_t id = s.DrawId(idTransaction.get());
    idTransaction.Commit();
    std::memcpy(s.Parameters() + s.Offset(0), &id, sizeof id);

    fbapi::Transaction row = StartNatively(attachment, ReadWriteTpb);
    for (unsigned i = 0; i < NativeBlobCount; ++i) {
        const ISC_QUAD blobId = WriteBlob(attachment, row.get(), native_->blobs[i]);
        std::memcpy(s.Parameters() + s.Offset(i + 1), &blobId, sizeof blobId);
    }
    s.Insert()->execute(&status, row.get(), s.InsertInput(), s.Parameters(), nullptr, nullptr);
    row.Commit();

    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

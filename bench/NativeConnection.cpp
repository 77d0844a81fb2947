/*
 * Sets up what a native loop needs before its first timed row: the picture bytes, an attachment,
 * and statements prepared once with their message layouts read from the server's metadata. A loop
 * then copies its values into the parameter buffer at the stored offsets and executes the insert
 * with that buffer. Transactions are started by the loop through StartNatively, and the
 * preparation here uses one of its own. Teardown runs the other way, statements and metadata
 * before the attachment.
 */
#include "bench/NativeConnection.h"

#include "tests/support/TestDatabase.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

using fbapi::RaisingStatus;
using fbapi::Ref;

namespace {

constexpr unsigned SqlDialect = 3;

// The bytes of a file of the source tree, such as "run/pictures/blob.bmp".
std::vector<unsigned char> SourceFileBytes(const std::string& path)
{
    // The root of the source tree is fixed at compile time, so the working directory does not
    // matter; binary mode keeps the picture's bytes as they are.
    std::ifstream file(std::string(BLOB_SOURCE_DIR) + "/" + path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Builds the parameter block with user and password and attaches through the dispatcher. The
// builder owns the buffer handed to attachDatabase, so it has to live until that call returns.
Ref<Firebird::IAttachment> AttachNatively(const TestDatabase& database)
{
    RaisingStatus status;
    fbapi::Disposable<Firebird::IXpbBuilder> dpb(
        fbapi::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&status, isc_dpb_user_name, database.User().c_str());
    dpb->insertString(&status, isc_dpb_password, database.Password().c_str());
    Ref<Firebird::IProvider> provider(fbapi::Master()->getDispatcher());
    return Ref<Firebird::IAttachment>(provider->attachDatabase(
        &status, database.Location().c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
}

}  // namespace

std::array<std::vector<unsigned char>, NativeBlobCount> PictureBlobs()
{
    const std::vector<unsigned char> bitmap = SourceFileBytes("run/pictures/blob.bmp");
    const std::vector<unsigned char> jpeg = SourceFileBytes("run/pictures/blob.jpg");
    return {bitmap, jpeg, jpeg, jpeg};
}

fbapi::Transaction StartNatively(Firebird::IAttachment* attachment, const std::array<unsigned char, 5>& tpb)
{
    return fbapi::Transaction(attachment, static_cast<unsigned>(tpb.size()), tpb.data());
}

// With Ids::ByInsert the id query is not prepared and nextId_ and idOutput_ stay null. The loop
// name is kept as a bare pointer for the destructor's message, so the string has to outlive this
// object; a literal does.
NativeStatements::NativeStatements(const TestDatabase& database, Ids ids, const char* loop)
    : loop_(loop), attachment_(AttachNatively(database))
{
    RaisingStatus status;
    fbapi::Transaction prepare = StartNatively(attachment_.get(), ReadWriteTpb);
    if (ids == Ids::Drawn) {
        nextId_ = Ref<Firebird::IStatement>(
            attachment_->prepare(&status, prepare.get(), 0, "SELECT GEN_ID(GEN_BLOB_ID, 1) FROM RDB$DATABASE",
                                 SqlDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        idOutput_ = Ref<Firebird::IMessageMetadata>(nextId_->getOutputMetadata(&status));
        idRow_.resize(idOutput_->getMessageLength(&status));
        // The lowest bit of a Firebird type code only says that the column may be null. Masking it
        // lets 580 (SQL_INT64) and 581 both pass, and anything else raises before DrawId could
        // read eight bytes of another type.
        if ((idOutput_->getType(&status, 0) & ~1u) != SQL_INT64)
            throw std::runtime_error("GEN_ID is expected to answer a BIGINT");
        idOffset_ = idOutput_->getOffset(&status, 0);
    }
    // The choice shifts the parameter numbers: with Drawn the id is parameter 0 and the blobs are
    // 1 to 4, with ByInsert the blobs are 0 to 3.
    insert_ = Ref<Firebird::IStatement>(attachment_->prepare(
        &status, prepare.get(), 0,
        ids == Ids::Drawn ? "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (?, ?, ?, ?, ?)"
                          : "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (NEXT VALUE FOR "
                            "GEN_BLOB_ID, ?, ?, ?, ?)",
        SqlDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    insertInput_ = Ref<Firebird::IMessageMetadata>(insert_->getInputMetadata(&status));
    parameters_.assign(insertInput_->getMessageLength(&status), 0);
    for (unsigned i = 0; i < insertInput_->getCount(&status); ++i)
        offsets_.push_back(insertInput_->getOffset(&status, i));
    // The statements belong to the attachment, not to this transaction, so they stay usable after
    // it ends.
    prepare.Commit();
}

NativeStatements::~NativeStatements()
{
    // Statements and metadata go before the detach, while the attachment they came from is still
    // open.
    nextId_.reset();
    insert_.reset();
    idOutput_.reset();
    insertInput_.reset();
    // A destructor cannot raise: a failed detach is said on standard error.
    try {
        RaisingStatus status;
        attachment_.End([&](Firebird::IAttachment* a) { a->detach(&status); });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: detach failed: %s\n", loop_, error.what());
    }
}

// Needs Ids::Drawn, since nextId_ is null otherwise. The answer lands in idRow_, which each call
// overwrites.
std::int32_t NativeStatements::DrawId(Firebird::ITransaction* transaction)
{
    RaisingStatus status;
    // A singleton SELECT answers in the one exchange of execute; no cursor is needed.
    nextId_->execute(&status, transaction, nullptr, nullptr, idOutput_.get(), idRow_.data());
    std::int64_t id = 0;
    // Copied bytewise, as the offset into a byte buffer promises no alignment to a cast pointer.
    std::memcpy(&id, idRow_.data() + idOffset_, sizeof id);
    return static_cast<std::int32_t>(id);
}

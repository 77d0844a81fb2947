/*
 * Inserts rows through one INSERT that is prepared once and then reused. The first Execute
 * prepares the statement, checks its parameters and lays out a single message buffer; later calls
 * only overwrite the key and the blob ids in that buffer and execute again. Blobs are written
 * before the row, in the same transaction, because the message carries their ids and not their
 * bytes.
 */
#include "platform/db/RowInsert.h"

#include "platform/db/BlobWrite.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"

#include <cstring>
#include <vector>

using fbapi::RaisingStatus;
using fbapi::Ref;

namespace {

constexpr unsigned SqlDialect = 3;

}  // namespace

// The buffer parameters follows the layout that input describes, and offsets[i] is where parameter
// i starts in it.
struct TRowInsert::Statement {
    Ref<Firebird::IStatement> statement;
    Ref<Firebird::IMessageMetadata> input;
    std::vector<unsigned char> parameters;
    std::vector<unsigned> offsets;
};

TRowInsert::TRowInsert(TDatabase& database, std::string sql, TBlobWriting writing)
    : database_(database), sql_(std::move(sql)), writing_(writing)
{
}

TRowInsert::~TRowInsert() = default;

void TRowInsert::Execute(std::int32_t key, std::span<const std::span<const std::uint8_t>> blobs)
{
    TDatabase::Connection& connection = database_.RequireConnection();
    Firebird::ITransaction* transaction = ActiveTransaction(connection);
    Firebird::IAttachment* attachment = connection.attachment.get();
    RaisingStatus status;
    if (!statement_) {
        auto prepared = std::make_unique<Statement>();
        prepared->statement = Ref<Firebird::IStatement>(
            attachment->prepare(&status, transaction, 0, sql_.c_str(), SqlDialect, 0));
        prepared->input = Ref<Firebird::IMessageMetadata>(prepared->statement->getInputMetadata(&status));
        const unsigned count = prepared->input->getCount(&status);
        // The low bit of a Firebird type code only marks a nullable parameter, so it is masked off
        // before the comparison. Three blobs need a count of 4.
        if (count != blobs.size() + 1 || (prepared->input->getType(&status, 0) & ~1u) != SQL_LONG)
            throw EDatabaseError("The insert takes " + std::to_string(count) +
                                 " parameters, not an integer and " + std::to_string(blobs.size()) +
                                 " blobs");
        prepared->parameters.assign(prepared->input->getMessageLength(&status), 0);
        for (unsigned i = 0; i < count; ++i)
            prepared->offsets.push_back(prepared->input->getOffset(&status, i));
        // No parameter is ever null.
        for (unsigned i = 0; i < count; ++i) {
            const std::int16_t notNull = 0;
            std::memcpy(prepared->parameters.data() + prepared->input->getNullOffset(&status, i), &notNull,
                        sizeof notNull);
        }
        // Stored only once complete: if a step above throws, statement_ stays null and the next
        // call prepares afresh. Later calls must bring as many blobs as this one, since offsets is
        // sized here.
        statement_ = std::move(prepared);
    }
    Statement& s = *statement_;
    unsigned char* parameters = s.parameters.data();
    std::memcpy(parameters + s.offsets[0], &key, sizeof key);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const ISC_QUAD id = WriteBlob(attachment, transaction, blobs[i], writing_);
        std::memcpy(parameters + s.offsets[i + 1], &id, sizeof id);
    }
    s.statement->execute(&status, transaction, s.input.get(), parameters, nullptr, nullptr);
}

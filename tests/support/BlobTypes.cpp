#include "tests/support/BlobTypes.h"

#include "tests/support/FirebirdAttach.h"
#include "tests/support/TestDatabase.h"

#include <cstring>
#include <vector>

using fbapi::RaisingStatus;
using fbapi::Ref;

namespace {

int BlobType(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id)
{
    RaisingStatus status;
    Ref<Firebird::IBlob> blob(attachment->openBlob(&status, transaction, &id, 0, nullptr));
    const unsigned char items[] = {isc_info_blob_type};
    unsigned char answer[16] = {};
    blob->getInfo(&status, sizeof items, items, sizeof answer, answer);
    blob.End([&](Firebird::IBlob* b) { b->close(&status); });
    // The item, its value's length in two bytes, and the value.
    if (answer[0] != isc_info_blob_type)
        return -1;
    const auto length = static_cast<short>(isc_portable_integer(answer + 1, 2));
    return static_cast<int>(isc_portable_integer(answer + 3, length));
}

}  // namespace

std::set<int> StoredBlobTypes(const TestDatabase& database)
{
    Ref<Firebird::IAttachment> attachment(AttachDirectly(database));
    std::set<int> types;
    {
        fbapi::Transaction transaction(attachment.get(), 0, nullptr);
        RaisingStatus status;
        Ref<Firebird::IStatement> select(attachment->prepare(
            &status, transaction.get(), 0, "SELECT BLOB1, BLOB2, BLOB3, BLOB4 FROM T_BLOB", 3, 0));
        Ref<Firebird::IMessageMetadata> metadata(select->getOutputMetadata(&status));
        std::vector<unsigned char> row(metadata->getMessageLength(&status));
        Ref<Firebird::IResultSet> cursor(
            select->openCursor(&status, transaction.get(), nullptr, nullptr, metadata.get(), 0));
        while (cursor->fetchNext(&status, row.data()) == Firebird::IStatus::RESULT_OK)
            for (unsigned column = 0; column < 4; ++column) {
                std::int16_t null = 0;
                std::memcpy(&null, row.data() + metadata->getNullOffset(&status, column), sizeof null);
                if (null)
                    continue;
                ISC_QUAD id{};
                std::memcpy(&id, row.data() + metadata->getOffset(&status, column), sizeof id);
                types.insert(BlobType(attachment.get(), transaction.get(), id));
            }
        cursor.End([&](Firebird::IResultSet* c) { c->close(&status); });
        select.End([&](Firebird::IStatement* s) { s->free(&status); });
        transaction.Commit();
    }
    RaisingStatus status;
    attachment.End([&](Firebird::IAttachment* a) { a->detach(&status); });
    return types;
}

/*
 * Looks at how the blobs of T_BLOB are stored, by asking the engine over an attachment of its own.
 * One function walks the rows and the four blob columns, opens each blob that is not null and
 * hands it to a callback; the queries for types and segments differ only in that callback. The
 * blob is closed as soon as the callback returns, so a callback must not keep the pointer. What it
 * gathers lives in the caller's local variable.
 */
#include "tests/support/BlobTypes.h"

#include "tests/support/FirebirdAttach.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using fbapi::RaisingStatus;
using fbapi::Ref;

namespace {

// The value of the one item that a blob's getInfo asked for, or -1 when it gave none.
std::int64_t BlobInfo(Firebird::IBlob* blob, unsigned char item)
{
    RaisingStatus status;
    const unsigned char items[] = {item};
    unsigned char answer[16] = {};
    blob->getInfo(&status, sizeof items, items, sizeof answer, answer);
    // The item, its value's length in two bytes, and the value.
    if (answer[0] != item)
        return -1;
    // Both numbers are stored with the lowest byte first, whatever the machine. After the item,
    // bytes 2, 0, 1, 0 mean a length of 2 and a value of 1.
    const auto length = static_cast<short>(isc_portable_integer(answer + 1, 2));
    return isc_portable_integer(answer + 3, length);
}

// Opens every blob stored in T_BLOB in turn and hands it to each.
void ForEachStoredBlob(const TestDatabase& database, const std::function<void(Firebird::IBlob*)>& each)
{
    Ref<Firebird::IAttachment> attachment(AttachDirectly(database));
    {
        // The inner scope ends the transaction and all that was opened in it before the attachment
        // is detached.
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
                // The row is plain bytes laid out by the metadata, so values are copied out and
                // not read through a cast pointer, which could be misaligned.
                std::memcpy(&null, row.data() + metadata->getNullOffset(&status, column), sizeof null);
                if (null)
                    continue;
                ISC_QUAD id{};
                std::memcpy(&id, row.data() + metadata->getOffset(&status, column), sizeof id);
                Ref<Firebird::IBlob> blob(attachment->openBlob(&status, transaction.get(), &id, 0, nullptr));
                each(blob.get());
                blob.End([&](Firebird::IBlob* b) { b->close(&status); });
            }
        // Closed from the inside out: the cursor, its statement, then the transaction they ran in.
        cursor.End([&](Firebird::IResultSet* c) { c->close(&status); });
        select.End([&](Firebird::IStatement* s) { s->free(&status); });
        transaction.Commit();
    }
    RaisingStatus status;
    attachment.End([&](Firebird::IAttachment* a) { a->detach(&status); });
}

}  // namespace

std::set<int> StoredBlobTypes(const TestDatabase& database)
{
    // A set, so blobs of the same type count once, and a table without blobs gives an empty one.
    std::set<int> types;
    ForEachStoredBlob(database, [&](Firebird::IBlob* blob) {
        types.insert(static_cast<int>(BlobInfo(blob, isc_info_blob_type)));
    });
    return types;
}

StoredSegments LongestStoredSegment(const TestDatabase& database)
{
    StoredSegments longest;
    ForEachStoredBlob(database, [&](Firebird::IBlob* blob) {
        RaisingStatus status;
        // A buffer of the most bytes a segment holds takes every segment whole.
        std::vector<unsigned char> segment(65535);
        for (;;) {
            unsigned length = 0;
            // Each call takes the next segment, and length is what it held, until the engine says
            // that there is no more data.
            const int result =
                blob->getSegment(&status, static_cast<unsigned>(segment.size()), segment.data(), &length);
            if (result == Firebird::IStatus::RESULT_NO_DATA)
                break;
            longest.Read = std::max<std::size_t>(longest.Read, length);
        }
        // Told is the engine's own figure for the longest segment, kept apart from Read, which was
        // measured above, so that a caller can compare the two.
        longest.Told = std::max<std::int64_t>(longest.Told, BlobInfo(blob, isc_info_blob_max_segment));
    });
    return longest;
}

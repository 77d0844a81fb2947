/*
 * Creates a database and runs its schema, or attaches to an existing one and drops it. Both work
 * on a short-lived attachment of their own, without a TDatabase. When a schema statement fails,
 * the ones before it stay committed and the new database is not dropped.
 */
#include "platform/db/DatabaseFile.h"

#include "platform/db/Attachment.h"
#include "platform/db/BoundedDetach.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FirebirdApi.h"

namespace {

constexpr unsigned SqlDialect = 3;

int PageSizeOf(Firebird::IAttachment* attachment)
{
    const unsigned char items[] = {isc_info_page_size, isc_info_end};
    unsigned char answer[32] = {};
    fbapi::RaisingStatus status;
    attachment->getInfo(&status, sizeof items, items, sizeof answer, answer);
    // The first byte names the item answered; an error or truncation code there means that no page
    // size follows.
    if (answer[0] != isc_info_page_size)
        throw EDatabaseError("the new database did not report its page size");
    // The item's length, then its value, each little-endian.
    const auto length = static_cast<short>(isc_portable_integer(answer + 1, 2));
    // A page size of 8192 arrives as length bytes 4, 0 and value bytes 0, 32, 0, 0.
    return static_cast<int>(isc_portable_integer(answer + 3, length));
}

}  // namespace

int CreateDatabase(const std::string& location, const std::string& user, const std::string& password,
                   const TDatabaseCreation& creation, const std::vector<std::string>& schema)
{
    fbapi::Ref<Firebird::IAttachment> attachment = fbapi::CreateAndAttachDatabase(
        location, user, password, [&](fbapi::RaisingStatus& status, Firebird::IXpbBuilder* dpb) {
            dpb->insertInt(&status, isc_dpb_page_size, creation.PageSize);
            dpb->insertInt(&status, isc_dpb_sql_dialect, SqlDialect);
            dpb->insertString(&status, isc_dpb_set_db_charset, "NONE");
            dpb->insertInt(&status, isc_dpb_force_write, creation.ForcedWrites ? 1 : 0);
            if (creation.PageBuffers)
                dpb->insertInt(&status, isc_dpb_set_page_buffers, *creation.PageBuffers);
        });
    for (const std::string& statement : schema) {
        // Firebird carries out schema changes at commit, so a transaction for each statement lets
        // a later one use a table that an earlier one made.
        fbapi::Transaction transaction(attachment.get(), 0, nullptr);
        fbapi::RaisingStatus status;
        // Length 0 says that the text is null-terminated; the null pointers mean no parameters and
        // no result.
        attachment->execute(&status, transaction.get(), 0, statement.c_str(), SqlDialect, nullptr, nullptr,
                            nullptr, nullptr);
        transaction.Commit();
    }
    // Read before DetachWithin, which leaves the attachment empty.
    const int pageSize = PageSizeOf(attachment.get());
    fbapi::DetachWithin(attachment, location);
    return pageSize;
}

void DropDatabase(const std::string& location, const std::string& user, const std::string& password)
{
    fbapi::Ref<Firebird::IAttachment> attachment = fbapi::AttachDatabase(location, user, password);
    fbapi::RaisingStatus status;
    // A successful drop ends the attachment as well, so no detach follows.
    attachment.End([&](Firebird::IAttachment* opened) { opened->dropDatabase(&status); });
}

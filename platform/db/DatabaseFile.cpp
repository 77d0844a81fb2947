#include "platform/db/DatabaseFile.h"

#include "platform/db/AttachmentParameters.h"
#include "platform/db/BoundedDetach.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FirebirdApi.h"

namespace {

constexpr unsigned SqlDialect = 3;

fbapi::Ref<Firebird::IAttachment> Attach(const std::string& location, const std::string& user,
                                         const std::string& password, const TDatabaseCreation* creation)
{
    fbapi::RaisingStatus status;
    fbapi::Disposable<Firebird::IXpbBuilder> dpb(
        fbapi::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    fbapi::InsertAttachmentParameters(status, dpb.get(), location, user, password);
    fbapi::Ref<Firebird::IProvider> provider(fbapi::Master()->getDispatcher());
    if (!creation)
        return fbapi::Ref<Firebird::IAttachment>(provider->attachDatabase(
            &status, location.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
    dpb->insertInt(&status, isc_dpb_page_size, creation->PageSize);
    dpb->insertInt(&status, isc_dpb_sql_dialect, SqlDialect);
    dpb->insertString(&status, isc_dpb_set_db_charset, "NONE");
    dpb->insertInt(&status, isc_dpb_force_write, creation->ForcedWrites ? 1 : 0);
    if (creation->PageBuffers)
        dpb->insertInt(&status, isc_dpb_set_page_buffers, *creation->PageBuffers);
    return fbapi::Ref<Firebird::IAttachment>(provider->createDatabase(
        &status, location.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
}

// A number in an information buffer: little-endian, of the given length.
int InfoNumber(const unsigned char* bytes, int length)
{
    int value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = value * 256 + bytes[i];
    return value;
}

int PageSizeOf(Firebird::IAttachment* attachment)
{
    const unsigned char items[] = {isc_info_page_size, isc_info_end};
    unsigned char answer[32] = {};
    fbapi::RaisingStatus status;
    attachment->getInfo(&status, sizeof items, items, sizeof answer, answer);
    if (answer[0] != isc_info_page_size)
        throw EDatabaseError("the new database did not report its page size");
    return InfoNumber(answer + 3, InfoNumber(answer + 1, 2));
}

}  // namespace

int CreateDatabase(const std::string& location, const std::string& user, const std::string& password,
                   const TDatabaseCreation& creation, const std::vector<std::string>& schema)
{
    fbapi::Ref<Firebird::IAttachment> attachment = Attach(location, user, password, &creation);
    for (const std::string& statement : schema) {
        fbapi::Transaction transaction(attachment.get(), 0, nullptr);
        fbapi::RaisingStatus status;
        attachment->execute(&status, transaction.get(), 0, statement.c_str(), SqlDialect, nullptr, nullptr,
                            nullptr, nullptr);
        transaction.Commit();
    }
    const int pageSize = PageSizeOf(attachment.get());
    fbapi::DetachWithin(attachment, location);
    return pageSize;
}

void DropDatabase(const std::string& location, const std::string& user, const std::string& password)
{
    fbapi::Ref<Firebird::IAttachment> attachment = Attach(location, user, password, nullptr);
    fbapi::RaisingStatus status;
    attachment.End([&](Firebird::IAttachment* opened) { opened->dropDatabase(&status); });
}

#include "bench/NativeConnection.h"

#include "tests/support/TestDatabase.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<unsigned char> SourceFileBytes(const std::string& path)
{
    std::ifstream file(std::string(BLOB_SOURCE_DIR) + "/" + path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

fbapi::Ref<Firebird::IAttachment> AttachNatively(const TestDatabase& database)
{
    fbapi::RaisingStatus status;
    fbapi::Disposable<Firebird::IXpbBuilder> dpb(
        fbapi::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(&status, isc_dpb_user_name, database.User().c_str());
    dpb->insertString(&status, isc_dpb_password, database.Password().c_str());
    fbapi::Ref<Firebird::IProvider> provider(fbapi::Master()->getDispatcher());
    return fbapi::Ref<Firebird::IAttachment>(provider->attachDatabase(
        &status, database.Location().c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
}

void DetachNatively(fbapi::Ref<Firebird::IAttachment>& attachment, const char* loop)
{
    try {
        fbapi::RaisingStatus status;
        attachment.End([&](Firebird::IAttachment* a) { a->detach(&status); });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: detach failed: %s\n", loop, error.what());
    }
}

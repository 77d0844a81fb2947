#pragma once

// What the native loops share: their connection, their transactions' parameters, their two
// statements and the pictures they store, straight on Firebird's OO API and none of it the tool's
// code.

#include "platform/db/FirebirdApi.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TestDatabase;

// Read committed (record version), no wait, read-write or read-only, written out by hand as a minimal
// client would.
constexpr std::array<unsigned char, 5> ReadWriteTpb{isc_tpb_version3, isc_tpb_read_committed,
                                                    isc_tpb_rec_version, isc_tpb_nowait, isc_tpb_write};
constexpr std::array<unsigned char, 5> ReadOnlyTpb{isc_tpb_version3, isc_tpb_read_committed,
                                                   isc_tpb_rec_version, isc_tpb_nowait, isc_tpb_read};

constexpr std::size_t NativeBlobCount = 4;

// The built-in pictures as a row carries them: the BMP file in BLOB1, the JPEG file in the other three.
std::array<std::vector<unsigned char>, NativeBlobCount> PictureBlobs();

fbapi::Transaction StartNatively(Firebird::IAttachment* attachment, const std::array<unsigned char, 5>& tpb);

// A connection of its own to a database and the loops' statements on it, prepared once: the id
// query, where the loop draws its ids, and the insert of a row with its four blobs, whose parameters
// the loop fills in place. Every parameter is set on each row, so their null indicators stay 0.
class NativeStatements {
public:
    // Drawn: "SELECT GEN_ID(GEN_BLOB_ID, 1)" before each row, its id the insert's first parameter.
    // ByInsert: the insert takes NEXT VALUE FOR GEN_BLOB_ID itself, and its parameters are the blobs.
    enum class Ids { Drawn, ByInsert };

    NativeStatements(const TestDatabase& database, Ids ids, const char* loop);
    ~NativeStatements();
    NativeStatements(const NativeStatements&) = delete;
    NativeStatements& operator=(const NativeStatements&) = delete;

    Firebird::IAttachment* Attachment() const { return attachment_.get(); }
    Firebird::IStatement* Insert() const { return insert_.get(); }
    Firebird::IMessageMetadata* InsertInput() const { return insertInput_.get(); }
    // The insert's parameter message, and where its i-th parameter lies in it.
    unsigned char* Parameters() { return parameters_.data(); }
    unsigned Offset(unsigned parameter) const { return offsets_[parameter]; }

    // The next id, drawn in transaction: only with Ids::Drawn.
    std::int32_t DrawId(Firebird::ITransaction* transaction);

private:
    const char* loop_;
    // Declared first, so that it is released after the statements.
    fbapi::Ref<Firebird::IAttachment> attachment_;
    fbapi::Ref<Firebird::IStatement> nextId_;
    fbapi::Ref<Firebird::IMessageMetadata> idOutput_;
    std::vector<unsigned char> idRow_;
    unsigned idOffset_ = 0;
    fbapi::Ref<Firebird::IStatement> insert_;
    fbapi::Ref<Firebird::IMessageMetadata> insertInput_;
    std::vector<unsigned char> parameters_;
    std::vector<unsigned> offsets_;
};

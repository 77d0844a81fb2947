#pragma once

// What the native loops share: their connection, their transactions' parameters and the pictures
// they store, straight on Firebird's OO API and none of it the tool's code.

#include "platform/db/FirebirdApi.h"

#include <array>
#include <string>
#include <vector>

class TestDatabase;

// Read committed (record version), no wait, read-write or read-only, written out by hand as a minimal
// client would.
constexpr std::array<unsigned char, 5> ReadWriteTpb{isc_tpb_version3, isc_tpb_read_committed,
                                                    isc_tpb_rec_version, isc_tpb_nowait, isc_tpb_write};
constexpr std::array<unsigned char, 5> ReadOnlyTpb{isc_tpb_version3, isc_tpb_read_committed,
                                                   isc_tpb_rec_version, isc_tpb_nowait, isc_tpb_read};

// The bytes of a file of the source tree, such as "run/pictures/blob.bmp".
std::vector<unsigned char> SourceFileBytes(const std::string& path);

// A connection of its own to database.
fbapi::Ref<Firebird::IAttachment> AttachNatively(const TestDatabase& database);

// Ends attachment, saying on standard error when that fails: a destructor cannot raise.
void DetachNatively(fbapi::Ref<Firebird::IAttachment>& attachment, const char* loop);

/*
 * Prepares the tool's data module with settings, pictures and an open connection, then times
 * single InsertBlob calls on it.
 */
#include "bench/ToolInserter.h"

#include "datamodules/DModule_BlobBDE.h"
#include "tests/support/TestDatabase.h"

#include <chrono>
#include <stdexcept>

ToolInserter::ToolInserter(const TestDatabase& database)
{
    // The module is handed no connection details directly, so the settings have to be in place
    // before it is created and opened.
    programFolder_.WriteSettings("DM_BlobBDE", database);
    bitmap_.LoadFromFile(BLOB_SOURCE_DIR "/run/pictures/blob.bmp");
    jpeg_.LoadFromFile(BLOB_SOURCE_DIR "/run/pictures/blob.jpg");
    module_ = std::make_unique<TDM_BlobBDE>(nullptr);
    // A run connects before its first timed row, as the Start button does.
    if (!module_->OpenDatabase())
        throw std::runtime_error("DM_BlobBDE cannot connect to " + database.Location());
}

// Defined here, where TDM_BlobBDE is a complete type, as deleting it through the unique_ptr
// requires.
ToolInserter::~ToolInserter() = default;

std::int64_t ToolInserter::InsertRow()
{
    const auto start = std::chrono::steady_clock::now();
    const bool inserted = module_->InsertBlob(bitmap_, jpeg_, jpeg_, jpeg_);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!inserted)
        throw std::runtime_error("InsertBlob failed");
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

/*
 * Runs the data module's InsertBlob against a fresh embedded Firebird database and checks what it
 * leaves behind. The fixture writes the settings file, loads two pictures and only then builds the
 * module; a test calls the insert and reads the table back over a separate connection, which sees
 * committed rows only. Message texts, the transaction state, the ID generator and the log show how
 * a refused insert was undone. The log must be empty when a test ends.
 */
#include "datamodules/DModule_BlobBDE.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "platform/Picture.h"
#include "platform/db/Query.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestIcon.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened gives empty bytes and no error, so a wrong path shows up only in
// the comparison that follows.
Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

const std::string BuiltInBitmap = std::string(BLOB_SOURCE_DIR) + "/run/pictures/blob.bmp";
const std::string BuiltInJpeg = std::string(BLOB_SOURCE_DIR) + "/run/pictures/blob.jpg";

// Copies the bytes because offset need not be aligned for a 32-bit read. The value comes out in
// the machine's byte order, which matches BMP's little-endian fields on a little-endian machine.
// Nothing checks the range: offset + 4 must not exceed the size.
std::uint32_t U32(const Bytes& bytes, std::size_t offset)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Members are destroyed in reverse order, so module_, declared last, goes first, while the
// database, the message recorder and the program folder still exist. Keep it last.
class BlobBDETest : public testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the module is built, because the constructor reads the settings file.
        program_.WriteSettings("DM_BlobBDE", database_);
        bitmap_.LoadFromFile(BuiltInBitmap);
        jpeg_.LoadFromFile(BuiltInJpeg);
        module_ = std::make_unique<TDM_BlobBDE>(nullptr);
    }

    // Runs while the module still lives, so lines logged by its destructor are not covered. A test
    // that expects log lines has to clear them itself before it ends.
    void TearDown() override { EXPECT_EQ(program_.LogText(), ""); }

    bool InsertBuiltIn() { return module_->InsertBlob(bitmap_, jpeg_, jpeg_, jpeg_); }

    // What an independent connection finds in T_BLOB.
    std::vector<StoredRow> StoredRows() const { return ReadRows(database_); }

    // A step of 0 reads the generator without drawing an ID. Generators stand outside
    // transactions, so the value also counts IDs drawn for rows that were rolled back.
    std::int64_t GeneratorValue() const
    {
        const std::unique_ptr<TDatabase> reader = database_.Connect();
        TQuery value(*reader, {"SELECT GEN_ID(GEN_BLOB_ID, 0) FROM RDB$DATABASE"});
        value.Open();
        return value.Fields(0).AsInteger();
    }

    ProgramFolder program_;
    TestDatabase database_ = TestDatabase::Embedded();
    MessageRecorder messages_;
    TPicture bitmap_;
    TPicture jpeg_;
    std::unique_ptr<TDM_BlobBDE> module_;
};

TEST_F(BlobBDETest, ARowHoldsTheBitmapAsABmpFileAndThreeCopiesOfTheJpeg)
{
    ASSERT_TRUE(InsertBuiltIn());
    EXPECT_TRUE(messages_.Texts().empty());
    EXPECT_FALSE(module_->DB.InTransaction());
    const std::vector<StoredRow> rows = StoredRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Id, 1);

    const Bytes& bmp = rows[0].Blobs[0];
    // 240 pixels of 3 bytes make 720 bytes a row, already a multiple of 4, so no padding; 124 rows
    // give 89280, and 54 header bytes bring it to 89334. An ASSERT, since the reads below index
    // into these bytes.
    ASSERT_EQ(bmp.size(), 89334u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), 89334u);  // file size
    EXPECT_EQ(U32(bmp, 6), 0u);  // reserved
    EXPECT_EQ(U32(bmp, 10), 54u);  // pixel offset
    EXPECT_EQ(U32(bmp, 14), 40u);  // information header
    EXPECT_EQ(U32(bmp, 18), 240u);
    EXPECT_EQ(U32(bmp, 22), 124u);  // positive: bottom-up rows
    // Two 16-bit fields read as one number: the planes are in the low half, the bits per pixel in
    // the high half.
    EXPECT_EQ(U32(bmp, 26), 1u | (24u << 16));  // one plane, 24 bits
    EXPECT_EQ(U32(bmp, 30), 0u);  // no compression
    EXPECT_EQ(U32(bmp, 34), 89280u);
    EXPECT_EQ(U32(bmp, 46), 0u);  // no colours used
    const Bytes file = ReadFile(BuiltInBitmap);
    // Only the pixels are compared with the file; the header fields have been checked one by one
    // above.
    EXPECT_TRUE(std::equal(bmp.begin() + 54, bmp.end(), file.begin() + 54));
    // An independent decoder reads it as the picture it is.
    EXPECT_EQ(QImage::fromData(bmp.data(), static_cast<int>(bmp.size()), "BMP").size(), QSize(240, 124));

    const Bytes jpeg = ReadFile(BuiltInJpeg);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(rows[0].Blobs[i], jpeg);
        // A JPEG stream starts with the marker FF D8 and ends with FF D9.
        EXPECT_EQ(rows[0].Blobs[i].front(), 0xFF);
        EXPECT_EQ(rows[0].Blobs[i].back(), 0xD9);
    }
}

TEST_F(BlobBDETest, SuccessiveCallsTakeSuccessiveIdsOverOneOpenQuery)
{
    ASSERT_TRUE(InsertBuiltIn());
    EXPECT_TRUE(module_->Q_BLOB.Active());
    ASSERT_TRUE(InsertBuiltIn());
    const std::vector<StoredRow> rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Id - rows[0].Id, 1);
    // Unlike Q_BLOB, which stays open between calls, the ID query is closed again after an insert.
    EXPECT_FALSE(module_->Q_GEN_BLOB_ID.Active());
}

TEST_F(BlobBDETest, FourPicturesLandInArgumentOrderAndAnEmptyHolderGivesAnEmptyBlob)
{
    TPicture empty;
    TPicture small;
    const Bytes smallBmp = [] {
        // A 2 x 1 bitmap, rows padded to 8 bytes.
        Bytes b = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0,
                   0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 8, 0,  0, 0, 0, 0, 0, 0,
                   0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 1, 2, 3,  4, 5, 6, 0, 0};
        return b;
    }();
    small.SetGraphic(std::make_unique<TBitmap>(smallBmp));
    // The four holders differ in content, and a JPEG stands where the other tests put the bitmap,
    // so a swapped column or a format tied to a position would show.
    ASSERT_TRUE(module_->InsertBlob(jpeg_, empty, small, bitmap_));
    EXPECT_TRUE(messages_.Texts().empty());
    const std::vector<StoredRow> rows = StoredRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Blobs[0], ReadFile(BuiltInJpeg));
    EXPECT_TRUE(rows[0].Blobs[1].empty());
    // The bitmap is stored byte for byte as it was given, row padding included.
    EXPECT_EQ(rows[0].Blobs[2], smallBmp);
    EXPECT_EQ(rows[0].Blobs[3].size(), 89334u);
}

TEST_F(BlobBDETest, AnUnsupportedPictureIsRefusedTwiceRolledBackAndUsesUpItsId)
{
    TPicture icon;
    icon.SetGraphic(std::make_unique<TestIcon>());
    // The unsupported picture is third, behind two that can be stored, so the rollback has a
    // partly filled row to discard.
    EXPECT_FALSE(module_->InsertBlob(bitmap_, jpeg_, icon, jpeg_));
    EXPECT_EQ(messages_.Texts(),
              (std::vector<std::string>{"This image type is not supportted.",
                                        "This image type is not supportted."}));
    EXPECT_FALSE(module_->DB.InTransaction());
    EXPECT_TRUE(StoredRows().empty());
    // The ID was drawn before the picture was refused, and the rollback does not give it back; the
    // next row therefore gets 2.
    EXPECT_EQ(GeneratorValue(), 1);

    // Nothing of the refused row is left to be posted with the next one.
    messages_.Clear();
    ASSERT_TRUE(InsertBuiltIn());
    const std::vector<StoredRow> rows = StoredRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Id, 2);
}

TEST_F(BlobBDETest, ARowRefusedByTheServerIsRolledBackAndNeverPostedAgain)
{
    database_.Execute(RefuseRow2);
    ASSERT_TRUE(InsertBuiltIn());
    EXPECT_FALSE(InsertBuiltIn());
    ASSERT_EQ(messages_.Texts().size(), 1u);
    EXPECT_NE(messages_.Texts()[0].find("row 2 refused"), std::string::npos);
    EXPECT_FALSE(module_->DB.InTransaction());
    // The refusal costs the row, not the query: Q_BLOB stays open, so a row left pending in it
    // could be posted by the next insert.
    EXPECT_TRUE(module_->Q_BLOB.Active());
    ASSERT_TRUE(InsertBuiltIn());
    const std::vector<StoredRow> rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Id, 1);
    // ID 2 went with the refused row, which leaves a gap between 1 and 3.
    EXPECT_EQ(rows[1].Id, 3);
}

TEST_F(BlobBDETest, AConnectionThatCannotOpenShowsOneMessageAndDrawsNoId)
{
    program_.WriteFile("DM_BlobBDE.ini",
                       "[DATABASE]\nDBFILE=" + database_.DBFile() +
                           ".missing\n"
                           "UserID=SYSDBA\nPasswd=x\n");
    // A second module is needed, as the fixture's own has already read the working settings.
    TDM_BlobBDE unreachable(nullptr);
    EXPECT_FALSE(unreachable.InsertBlob(bitmap_, jpeg_, jpeg_, jpeg_));
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"データベースへの接続失敗"});
    EXPECT_FALSE(unreachable.DB.InTransaction());
    // The connection is tried before an ID is drawn, so a failed call uses none up.
    EXPECT_EQ(GeneratorValue(), 0);
    EXPECT_EQ(
        program_.LogMessages(),
        std::vector<std::string>{"Database Open Error! --- :" + database_.DBFile() + ".missing --- SYSDBA"});
    // Without this, TearDown would fail on the line just expected.
    program_.ClearLog();
}

TEST_F(BlobBDETest, AnActiveTransactionIsUsedAndTheCallCommitsAllItHolds)
{
    ASSERT_TRUE(module_->OpenDatabase());
    module_->DB.StartTransaction();
    TQuery other(module_->DB, {"SELECT * FROM T_BLOB", true, {{"Q_ID", "ID", TFieldType::Integer}}});
    other.Open();
    other.Insert();
    other.Fields(0).SetAsInteger(1000);
    other.Post();
    ASSERT_TRUE(InsertBuiltIn());
    EXPECT_FALSE(module_->DB.InTransaction());
    const std::vector<StoredRow> rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    // Row 1000 was posted by another query and never committed here, so the separate connection
    // can see it only because InsertBlob committed the transaction it found open.
    EXPECT_EQ(rows[1].Id, 1000);
}

TEST_F(BlobBDETest, AfterClosingAndReconnectingTheNextCallInsertsAgain)
{
    ASSERT_TRUE(InsertBuiltIn());
    ASSERT_TRUE(module_->CloseDatabase());
    // Closing the connection closes the query on it too, so the next insert has to open both.
    EXPECT_FALSE(module_->Q_BLOB.Active());
    ASSERT_TRUE(InsertBuiltIn());  // opens the connection itself
    EXPECT_TRUE(module_->Q_BLOB.Active());
    EXPECT_EQ(StoredRows().size(), 2u);
}

TEST_F(BlobBDETest, AnIdBeyond32BitsRaisesBeforeAnyTransaction)
{
    // This is the largest signed 32-bit value, so the next draw yields 2147483648, which does not
    // fit the ID.
    database_.Execute("SET GENERATOR GEN_BLOB_ID TO 2147483647;\n");
    EXPECT_THROW(InsertBuiltIn(), Exception);
    EXPECT_TRUE(messages_.Texts().empty());
    EXPECT_FALSE(module_->DB.InTransaction());
    // The ID query is closed even when the exception leaves the call.
    EXPECT_FALSE(module_->Q_GEN_BLOB_ID.Active());
    EXPECT_TRUE(StoredRows().empty());
}

}  // namespace

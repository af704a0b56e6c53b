// Evidence records and watermark settings are plain values.
#include "evidence/evidence_record.h"
#include "evidence/watermark_meta.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace tessivo::evidence {
namespace {

// Each field has a non-default value, so a field that is dropped while copying or comparing cannot
// go unnoticed by matching its default.
const EvidenceRecord BASE("h", "f.png", "E", "T", "2024-01-01 00:00:00", 5, "u", 8, 6, "P");

TEST(EvidenceRecordValue, LaterFieldsDefaultToEmpty)
{
    // Stops after the block height, the last argument the constructor requires.
    const EvidenceRecord record("h", "f.png", "E", "T", "2024-01-01 00:00:00", 5);
    EXPECT_EQ(record.cert_url(), "");
    EXPECT_EQ(record.image_width(), 0);
    EXPECT_EQ(record.image_height(), 0);
    EXPECT_EQ(record.wm_payload(), "");
}

TEST(EvidenceRecordValue, EqualOnlyWhenEveryFieldIsEqual)
{
    EXPECT_EQ(BASE, EvidenceRecord("h", "f.png", "E", "T", "2024-01-01 00:00:00", 5, "u", 8, 6, "P"));
    // Each row changes exactly one field of BASE, in constructor order. If the comparison left out
    // a field, that field's row would compare equal and fail the loop below.
    const EvidenceRecord differing[] = {
        {"x", "f.png", "E", "T", "2024-01-01 00:00:00", 5, "u", 8, 6, "P"},
        {"h", "x", "E", "T", "2024-01-01 00:00:00", 5, "u", 8, 6, "P"},
        {"h", "f.png", "x", "T", "2024-01-01 00:00:00", 5, "u", 8, 6, "P"},
        {"h", "f.png", "E", "x", "2024-01-01 00:00:00", 5, "u", 8, 6, "P"},
        {"h", "f.png", "E", "T", "x", 5, "u", 8, 6, "P"},
        {"h", "f.png", "E", "T", "2024-01-01 00:00:00", 6, "u", 8, 6, "P"},
        {"h", "f.png", "E", "T", "2024-01-01 00:00:00", 5, "x", 8, 6, "P"},
        {"h", "f.png", "E", "T", "2024-01-01 00:00:00", 5, "u", 9, 6, "P"},
        {"h", "f.png", "E", "T", "2024-01-01 00:00:00", 5, "u", 8, 7, "P"},
        {"h", "f.png", "E", "T", "2024-01-01 00:00:00", 5, "u", 8, 6, "x"},
    };
    for (const auto& other : differing)
        EXPECT_NE(BASE, other) << other.file_hash().toStdString() << " " << other.file_name().toStdString();

    EXPECT_EQ(WatermarkMeta("h", 1, 2, "P"), WatermarkMeta("h", 1, 2, "P"));
    // Swaps width and height, so the same two numbers in the other order must still count as
    // different.
    EXPECT_NE(WatermarkMeta("h", 1, 2, "P"), WatermarkMeta("h", 2, 1, "P"));
    EXPECT_NE(WatermarkMeta("h", 1, 2, "P"), WatermarkMeta("h", 1, 2, "Q"));
}

TEST(EvidenceRecordValue, TravelsInsideAQVariant)
{
    const QVariant carried = QVariant::fromValue(BASE);
    // Checked first because value<T>() returns a default-constructed object when it cannot
    // convert, which would hide the real cause behind a plain mismatch.
    ASSERT_TRUE(carried.canConvert<EvidenceRecord>());
    EXPECT_EQ(carried.value<EvidenceRecord>(), BASE);
    // The same round trip for the watermark settings, which need their own support as a QVariant
    // type.
    EXPECT_EQ(QVariant::fromValue(WatermarkMeta("h", 1, 2, "P")).value<WatermarkMeta>(), WatermarkMeta("h", 1, 2, "P"));
}

}  // namespace
}  // namespace tessivo::evidence

/*
 * Checks that read_at_most returns the bytes from a device's current position up to its end or to
 * a limit, whichever comes first. One table of cases runs against a seekable QBuffer and against a
 * sequential device that yields small pieces, and both must give the same bytes. A separate test
 * lets the data grow after opening and expects the limit to hold still.
 */
#include "utils/bounded_read.h"

#include "support/pattern_bytes.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using tessivo::test::pattern_bytes;
using tessivo::utils::read_at_most;

// A device that hands out its bytes in small pieces and tells no size, as a
// pipe or a socket does.
class TrickleDevice : public QIODevice {
public:
    explicit TrickleDevice(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    // Hands out the smallest of the request, 1000 bytes and what is left. 5000 bytes need at least
    // five calls, and after the last byte n is 0, so a reader that takes one short piece for the
    // end would lose data.
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min<qint64>({max, 1000, bytes_.size() - offset_});
        std::copy_n(bytes_.constData() + offset_, n, data);
        offset_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 offset_ = 0;
};

struct ReadCase {
    const char* name;
    qsizetype size;
    qint64 start;
    qint64 limit;
    qsizetype expected;  // bytes read, from `start` on
};

class BoundedRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(BoundedRead, ReadsToTheEndButNotPastTheLimit)
{
    const ReadCase& c = GetParam();
    QByteArray source = pattern_bytes(c.size);
    const QByteArray expected = source.mid(c.start, c.expected);

    QBuffer file(&source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.seek(c.start));
    EXPECT_EQ(read_at_most(file, c.limit), expected) << c.name;

    // A sequential device cannot seek, so it gets the bytes from `start` on as its whole content.
    TrickleDevice pipe(source.mid(c.start));
    EXPECT_EQ(read_at_most(pipe, c.limit), expected) << c.name << " (sequential)";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BoundedRead,
    ::testing::Values(ReadCase{"empty", 0, 0, 100, 0}, ReadCase{"under_the_limit", 5000, 0, 6000, 5000},
                      ReadCase{"exactly_the_limit", 5000, 0, 5000, 5000},
                      ReadCase{"cut_at_the_limit", 5000, 0, 4999, 4999},
                      ReadCase{"past_a_megabyte", 3 << 20, 0, (3 << 20) + 1, 3 << 20},
                      ReadCase{"from_a_position", 5000, 1200, 10000, 3800},
                      ReadCase{"zero_limit", 5000, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedReadGrowth, AFileThatGrowsAfterItsSizeWasTakenIsStillCutAtTheLimit)
{
    QByteArray source = pattern_bytes(1000);
    QBuffer file(&source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The device tells 1000 bytes; more arrive before the read.
    source.append(pattern_bytes(5000));
    // 2001 lies between the 1000 bytes at opening and the 6000 now in the array, so the result
    // runs from the first pattern into 1001 bytes of the second.
    const QByteArray bytes = read_at_most(file, 2001);
    EXPECT_EQ(bytes, source.left(2001));
}

}  // namespace

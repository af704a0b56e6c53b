// A batch run killed at chosen points (a forked child runs the worker and
// kills itself with SIGKILL there): no name a copy takes holds an empty or
// partial file, every placed copy has its size and payload recorded, and the
// hidden copies the killed run had staged go at the next run.
#include "gui/workers/embed_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "evidence/evidence_queries.h"
#include "gui/workers/marked_copy.h"
#include "support/evidence_test_helpers.h"
#include "support/qt_printers.h"
#include "utils/fingerprint.h"

namespace tessivo::gui {
namespace {

enum class KillPoint {
    WhileStaging,   // the copy of source `at` is staged and being fingerprinted
    BeforePlacing,  // the record of source `at` is written, its copy not yet named
};

struct KillCase {
    const char* name;
    KillPoint point;
    int at;  // 1-based source
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KillingEmbedWorker : public WatermarkEmbedWorker {
public:
    KillingEmbedWorker(const QStringList& files, const QString& out, KillCase kill)
        : WatermarkEmbedWorker(files, "KILL9", false, out), kill_(kill)
    {
    }
    using WatermarkEmbedWorker::run;

protected:
    QString fingerprint_copy(const QString& path) const override
    {
        if (kill_.point == KillPoint::WhileStaging &&
            QFileInfo(path).fileName().startsWith(QStringLiteral(".s%1_encrypted").arg(kill_.at)))
            ::raise(SIGKILL);
        return WatermarkEmbedWorker::fingerprint_copy(path);
    }
    void before_output_claimed(const QString& candidate) override
    {
        if (kill_.point == KillPoint::BeforePlacing &&
            QFileInfo(candidate).fileName().startsWith(QStringLiteral("s%1_encrypted").arg(kill_.at)))
            ::raise(SIGKILL);
    }

private:
    KillCase kill_;
};

class KilledEmbedRun : public ::testing::TestWithParam<KillCase> {
protected:
    static constexpr int COUNT = 8;

    QStringList sources()
    {
        QStringList list;
        for (int k = 1; k <= COUNT; ++k)
            list << test::write_test_image(QDir(sources_.path()).filePath(QStringLiteral("s%1.png").arg(k)), k);
        return list;
    }
    QString out_dir() const { return QDir(app_.dir().path()).filePath("out"); }
    QStringList entries(QDir::Filters filters) const
    {
        return QDir(out_dir()).entryList(filters | QDir::NoDotAndDotDot, QDir::Name);
    }
    QStringList hidden_entries() const
    {
        const QStringList all = entries(QDir::AllEntries | QDir::Hidden | QDir::System);
        const QStringList visible = entries(QDir::AllEntries);
        QStringList hidden;
        for (const QString& name : all)
            if (!visible.contains(name))
                hidden << name;
        return hidden;
    }
    // Every copy under a final name is complete and recorded.
    void expect_placed_copies_whole()
    {
        for (const QString& name : entries(QDir::AllEntries)) {
            const QString path = QDir(out_dir()).filePath(name);
            ASSERT_GT(QFileInfo(path).size(), 0) << name.toStdString();
            const auto meta = evidence::get_watermark_meta(utils::sha256_file(path));
            ASSERT_TRUE(meta.has_value()) << name.toStdString() << " has no record";
            EXPECT_EQ(meta->wm_payload(), "KILL900000");
            EXPECT_EQ(meta->image_width(), 128);
        }
    }

    test::ServerAppDir app_;
    QTemporaryDir sources_;
};

TEST_P(KilledEmbedRun, LeavesOnlyWholeRecordedCopiesAndTheNextRunClearsItsStagedFiles)
{
    const KillCase& c = GetParam();
    const QStringList list = sources();
    ASSERT_TRUE(QDir().mkpath(out_dir()));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KillingEmbedWorker worker(list, out_dir(), c);
        worker.run();
        ::_exit(3);  // the kill point was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << status;
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    expect_placed_copies_whole();
    const QStringList placed = entries(QDir::AllEntries);
    if (c.point == KillPoint::BeforePlacing) {
        // The copies before the one killed are all in place.
        ASSERT_EQ(placed.size(), c.at - 1) << placed.join(' ').toStdString();
    }
    EXPECT_FALSE(placed.contains(QStringLiteral("s%1_encrypted.png").arg(c.at)));
    const QStringList staged = hidden_entries();
    EXPECT_FALSE(staged.isEmpty());
    for (const QString& name : staged)
        EXPECT_TRUE(detail::staged_copy_pattern().match(name).hasMatch()) << name.toStdString();

    // The next run in the same folder: the killed run's staged files go, and
    // the copies it placed stay as they were.
    WatermarkEmbedWorker again(list, "KILL9", false, out_dir());
    test::EmbedSignalRecorder recorder(again);
    test::run_to_end(again);
    EXPECT_TRUE(hidden_entries().isEmpty()) << hidden_entries().join(' ').toStdString();
    for (const QString& name : placed)
        EXPECT_TRUE(entries(QDir::AllEntries).contains(name));
    EXPECT_EQ(entries(QDir::AllEntries).size(), placed.size() + COUNT);
    expect_placed_copies_whole();
}

INSTANTIATE_TEST_SUITE_P(Points, KilledEmbedRun,
                         ::testing::Values(KillCase{"while_staging_the_first", KillPoint::WhileStaging, 1},
                                           KillCase{"while_staging_the_fifth", KillPoint::WhileStaging, 5},
                                           KillCase{"before_placing_the_first", KillPoint::BeforePlacing, 1},
                                           KillCase{"before_placing_the_fourth", KillPoint::BeforePlacing, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessivo::gui

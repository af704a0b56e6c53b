// Reads made on every calibrated extraction, over a store of 100,000
// evidence records and as many watermark settings.
#include "evidence/evidence_db.h"
#include "evidence/evidence_queries.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

constexpr int RECORD_COUNT = 100000;
// The number of different width and height pairs among the records, so each size is shared by
// 100000 / 250 = 400 of them.
constexpr int DISTINCT_SIZES = 250;

// Pads the number to 59 digits, so a one-letter kind gives a key of 60 characters, well within the
// buffer: "m" and 50000 give m, 54 zeros and 50000.
std::string key_of(const char* kind, int i)
{
    char text[80];
    std::snprintf(text, sizeof text, "%s%059d", kind, i);
    return text;
}

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        throw std::runtime_error(error != nullptr ? error : "sqlite error");
}

// A temporary application directory holding the filled database, made once.
class FilledStore {
public:
    // The application's own code creates the tables; a second, direct connection then fills them.
    FilledStore()
    {
        qputenv("TESSIVO_APP_DIR", QFile::encodeName(dir_.path()));
        tessivo::evidence::init_evidence_db();
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(tessivo::evidence::get_evidence_db_path()).constData(), &db);
        // One transaction for all 200,000 inserts; otherwise each would be committed to disk by
        // itself.
        exec(db, "BEGIN");
        sqlite3_stmt* record = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO evidence_records VALUES (?, 'image.png', 'EV1', '0xabc', "
                           "'2024-01-01 00:00:00', 1, '', ?, ?, 'TSVO2026AB')",
                           -1, &record, nullptr);
        sqlite3_stmt* meta = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO watermark_meta VALUES (?, ?, ?, 'TSVO2026AB')", -1, &meta, nullptr);
        for (int i = 0; i < RECORD_COUNT; ++i) {
            // Widths run from 400 to 2392 in 250 steps and heights from 300 to 594 in 50. As 50
            // divides 250, the pairs repeat every 250 rows: i = 10 and i = 260 both give 480x360.
            const int width = 400 + (i % DISTINCT_SIZES) * 8;
            const int height = 300 + (i % (DISTINCT_SIZES / 5)) * 6;
            const std::string record_key = key_of("r", i);
            sqlite3_bind_text(record, 1, record_key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(record, 2, width);
            sqlite3_bind_int(record, 3, height);
            sqlite3_step(record);
            // A statement must be reset before it can be bound and run again with the next row.
            sqlite3_reset(record);
            const std::string meta_key = key_of("m", i);
            sqlite3_bind_text(meta, 1, meta_key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(meta, 2, height);
            sqlite3_bind_int(meta, 3, width);
            sqlite3_step(meta);
            sqlite3_reset(meta);
        }
        // SQLite refuses to close a connection that still has unfinalised statements.
        sqlite3_finalize(record);
        sqlite3_finalize(meta);
        exec(db, "COMMIT");
        sqlite3_close(db);
    }

private:
    // Deletes the directory when destroyed, so it has to live as long as the database is read.
    QTemporaryDir dir_;
};

// Filled on the first call and shared by the benchmarks after that; they call it ahead of their
// loops to keep the filling out of the timings.
const FilledStore& store()
{
    static const FilledStore filled;
    return filled;
}

void BM_ListDistinctEvidenceImageDimensions(benchmark::State& state)
{
    store();
    for (auto _ : state) {
        auto sizes = tessivo::evidence::list_distinct_evidence_image_dimensions();
        benchmark::DoNotOptimize(sizes);
    }
}
BENCHMARK(BM_ListDistinctEvidenceImageDimensions)->Unit(benchmark::kMillisecond);

// arg 0: a watermark_meta row; 1: only an evidence record; 2: neither.
void BM_GetWatermarkMeta(benchmark::State& state)
{
    store();
    // No row is stored under "x", so that key misses both tables.
    const char* kind = state.range(0) == 0 ? "m" : state.range(0) == 1 ? "r" : "x";
    // The keys are stored with a lower-case letter and asked for in upper case, so finding a row
    // depends on the lookup evening out the case.
    const QString key = QString::fromStdString(key_of(kind, RECORD_COUNT / 2)).toUpper();
    for (auto _ : state) {
        auto meta = tessivo::evidence::get_watermark_meta(key);
        benchmark::DoNotOptimize(meta);
    }
}
BENCHMARK(BM_GetWatermarkMeta)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

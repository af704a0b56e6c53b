#pragma once
// Writing and reading evidence records and watermark settings. Every
// operation trims and lower-cases its fingerprint key, opens its own
// connection, binds every value as a parameter and raises DatabaseError
// when SQLite fails (a failed write changes nothing). A stored value the
// record cannot hold (a block_height that is no whole number, say) raises
// ValueError from the lookup or listing.
#include "evidence/evidence_record.h"
#include "evidence/watermark_meta.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace tessivo::evidence {

// Arguments of insert_evidence_record; call with designated initialisers,
// e.g. insert_evidence_record({.file_hash = h, .file_name = n, ...}).
struct EvidenceRecordFields {
    QString file_hash;
    QString file_name;
    QString cert_id;
    QString tx_hash;
    QString timestamp;
    qint64 block_height = 0;
    QString cert_url = {};
    int image_width = 0;
    int image_height = 0;
    QString wm_payload = {};
};

struct PendingEvidenceFields {
    QString file_hash;
    QString file_name;
    int image_width = 0;
    int image_height = 0;
    QString wm_payload = {};
};

struct WatermarkMetaFields {
    QString file_hash;
    int image_width = 0;
    int image_height = 0;
    QString wm_payload;
};

using ImageDimensions = std::pair<int, int>;  // (width, height)

// Inserts the record, or replaces every other column of the row with that key
// (the row keeps its rowid).
void insert_evidence_record(const EvidenceRecordFields& fields);
// Writes a placeholder record ("PENDING", no transaction hash, block height 0,
// the local time now) before an upload. A row that is already anchored (its
// chain state is confirmed: it has an evidence identifier) is left as it is.
void insert_evidence_pending(const PendingEvidenceFields& fields);
void upsert_watermark_meta(const WatermarkMetaFields& fields);
// The watermark_meta row of the key; else the evidence record's size and
// payload when both sizes are above 0; else nothing.
std::optional<WatermarkMeta> get_watermark_meta(const QString& file_hash);
// Every distinct size above 0 of both tables, widest first, then tallest.
std::vector<ImageDimensions> list_distinct_evidence_image_dimensions();
std::optional<EvidenceRecord> get_evidence_by_hash(const QString& file_hash);
// Whether payload (compared exactly) was recorded for a file marked here, in
// either table; an empty payload never was.
bool is_recorded_wm_payload(const QString& payload);
// Newest first; equal times by later creation first; unreadable times last.
std::vector<EvidenceRecord> list_evidence_records();
// Stores the trimmed address; no row with the key changes nothing.
void update_evidence_cert_url(const QString& file_hash, const QString& cert_url);
qint64 count_evidence_records();
// Deletes the records whose cert_id begins with prefix + "-EVID-" (ASCII
// letters in any case; the prefix is matched literally) and returns how many.
qint64 delete_demo_evidence_records(const QString& prefix = QStringLiteral("DEMO"));

}  // namespace tessivo::evidence

#pragma once
// One row of the evidence_records table: an immutable value. Copyable, so it
// can travel between threads in queued signals.
#include <QMetaType>
#include <QString>

namespace tessivo::evidence {

class EvidenceRecord {
public:
    // An empty record; needed by Qt's meta-type system only.
    EvidenceRecord() = default;
    EvidenceRecord(QString file_hash, QString file_name, QString cert_id, QString tx_hash, QString timestamp,
                   qint64 block_height, QString cert_url = QString(), int image_width = 0, int image_height = 0,
                   QString wm_payload = QString());

    const QString& file_hash() const { return file_hash_; }
    const QString& file_name() const { return file_name_; }
    // Chain evidence identifier, "PENDING" while not anchored.
    const QString& cert_id() const { return cert_id_; }
    const QString& tx_hash() const { return tx_hash_; }
    // Local time "%Y-%m-%d %H:%M:%S".
    const QString& timestamp() const { return timestamp_; }
    qint64 block_height() const { return block_height_; }
    const QString& cert_url() const { return cert_url_; }
    int image_width() const { return image_width_; }
    int image_height() const { return image_height_; }
    const QString& wm_payload() const { return wm_payload_; }

    bool operator==(const EvidenceRecord&) const = default;

private:
    QString file_hash_;
    QString file_name_;
    QString cert_id_;
    QString tx_hash_;
    QString timestamp_;
    qint64 block_height_ = 0;
    QString cert_url_;
    int image_width_ = 0;
    int image_height_ = 0;
    QString wm_payload_;
};

}  // namespace tessivo::evidence

Q_DECLARE_METATYPE(tessivo::evidence::EvidenceRecord)

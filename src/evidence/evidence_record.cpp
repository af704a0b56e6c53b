/*
 * Builds a record from its ten values, taking the strings by value and moving them into place;
 * nothing is checked or normalized here, so key, sizes and time stay exactly as the caller gave
 * them.
 */
#include "evidence/evidence_record.h"

#include <utility>

namespace tessivo::evidence {

EvidenceRecord::EvidenceRecord(QString file_hash, QString file_name, QString cert_id, QString tx_hash,
                               QString timestamp, qint64 block_height, QString cert_url, int image_width,
                               int image_height, QString wm_payload)
    : file_hash_(std::move(file_hash)),
      file_name_(std::move(file_name)),
      cert_id_(std::move(cert_id)),
      tx_hash_(std::move(tx_hash)),
      timestamp_(std::move(timestamp)),
      block_height_(block_height),
      cert_url_(std::move(cert_url)),
      image_width_(image_width),
      image_height_(image_height),
      wm_payload_(std::move(wm_payload))
{
}

}  // namespace tessivo::evidence

#pragma once
// Whether a file's evidence is anchored on the chain, judged from its local
// record alone (only cert_id decides). Pure functions: no database, no network.
#include "evidence/evidence_record.h"

#include <QString>
#include <optional>

namespace tessivo::evidence {

enum class EvidenceChainState {
    NONE,       // no local record
    CONFIRMED,  // the record carries a chain evidence identifier
    PENDING,    // a record without one: upload under way, failed, or empty
};

// "none", "confirmed" or "pending": what log lines show of a state.
QString evidence_chain_state_value(EvidenceChainState state);

bool is_evidence_confirmed(const std::optional<EvidenceRecord>& record);
EvidenceChainState classify_evidence_chain_state(const std::optional<EvidenceRecord>& record);

namespace detail {
// True for a trimmed, non-empty identifier that does not begin with PENDING
// in upper case.
bool is_chain_evidence_id(const QString& cert_id);
}  // namespace detail

}  // namespace tessivo::evidence

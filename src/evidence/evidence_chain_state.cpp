/*
 * Sorts an optional evidence record into none, pending or confirmed by its cert_id alone; the
 * classifier asks is_evidence_confirmed, which leaves the decision to the identifier test in
 * detail.
 */
#include "evidence/evidence_chain_state.h"

#include "utils/text_helpers.h"

namespace tessivo::evidence {

QString evidence_chain_state_value(EvidenceChainState state)
{
    switch (state) {
    case EvidenceChainState::CONFIRMED:
        return QStringLiteral("confirmed");
    case EvidenceChainState::PENDING:
        return QStringLiteral("pending");
    case EvidenceChainState::NONE:
        break;
    }
    return QStringLiteral("none");
}

bool is_evidence_confirmed(const std::optional<EvidenceRecord>& record)
{
    return record.has_value() && detail::is_chain_evidence_id(record->cert_id());
}

EvidenceChainState classify_evidence_chain_state(const std::optional<EvidenceRecord>& record)
{
    if (!record)
        return EvidenceChainState::NONE;
    return is_evidence_confirmed(record) ? EvidenceChainState::CONFIRMED : EvidenceChainState::PENDING;
}

namespace detail {

bool is_chain_evidence_id(const QString& cert_id)
{
    const QString trimmed = utils::strip_text(cert_id);
    if (trimmed.isEmpty())
        return false;
    // Upper-casing a copy makes the test ignore case: " pending-7 " is trimmed and rejected as a
    // placeholder, while "EVID-PENDING" passes because only the start is compared.
    return !trimmed.toUpper().startsWith(QLatin1String("PENDING"));
}

}  // namespace detail

}  // namespace tessivo::evidence

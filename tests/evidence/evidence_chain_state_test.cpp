// The chain state of a record is decided by its evidence identifier alone.
#include "evidence/evidence_chain_state.h"

#include <gtest/gtest.h>

namespace tessivo::evidence {
namespace {

struct ChainCase {
    const char* cert_id;
    EvidenceChainState expected;
};

TEST(EvidenceChainState, ClassifiesByTheEvidenceIdentifier)
{
    const ChainCase cases[] = {
        {"PENDING", EvidenceChainState::PENDING},
        {"pending", EvidenceChainState::PENDING},
        {"  pending-retry", EvidenceChainState::PENDING},
        {"\u3000PeNdInG", EvidenceChainState::PENDING},
        {"", EvidenceChainState::PENDING},
        {"   \t\n", EvidenceChainState::PENDING},
        {"XPENDING", EvidenceChainState::CONFIRMED},
        {"EV-PENDING", EvidenceChainState::CONFIRMED},
        {"PENDIN", EvidenceChainState::CONFIRMED},
        {"E1", EvidenceChainState::CONFIRMED},
        {"  42 ", EvidenceChainState::CONFIRMED},
    };
    for (const auto& c : cases) {
        // The other fields never matter: an empty transaction hash and block
        // height 0 still count as confirmed when the identifier is there.
        const EvidenceRecord record("h", "f.png", c.cert_id, "", "", 0);
        EXPECT_EQ(classify_evidence_chain_state(record), c.expected) << c.cert_id;
        EXPECT_EQ(is_evidence_confirmed(record), c.expected == EvidenceChainState::CONFIRMED) << c.cert_id;
    }
}

TEST(EvidenceChainState, NoRecordIsNone)
{
    EXPECT_EQ(classify_evidence_chain_state(std::nullopt), EvidenceChainState::NONE);
    EXPECT_FALSE(is_evidence_confirmed(std::nullopt));
}

TEST(EvidenceChainState, TextValuesForLogLines)
{
    EXPECT_EQ(evidence_chain_state_value(EvidenceChainState::NONE), "none");
    EXPECT_EQ(evidence_chain_state_value(EvidenceChainState::CONFIRMED), "confirmed");
    EXPECT_EQ(evidence_chain_state_value(EvidenceChainState::PENDING), "pending");
}

}  // namespace
}  // namespace tessivo::evidence

/*
 * Hands storage preparation to init_evidence_db and lets its exceptions through.
 */
#include "evidence/app_initialization.h"

#include "evidence/evidence_db.h"

namespace tessivo::utils {

void ensure_app_initialized()
{
    evidence::init_evidence_db();
}

}  // namespace tessivo::utils

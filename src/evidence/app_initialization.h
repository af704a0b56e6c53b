#pragma once
// Brings the application's local storage up to date: creates or migrates the
// evidence database. Raises what init_evidence_db raises.

namespace tessivo::utils {

void ensure_app_initialized();

}  // namespace tessivo::utils

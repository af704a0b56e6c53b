#pragma once
// The identity under which the Windows taskbar groups the application's
// windows. Elsewhere there is no such thing and the call does nothing.
#include <QString>

namespace tessivo::platform {

// Hands app_id to the Windows shell as the explicit application user model
// identifier. Failures (the function missing, a system error) are ignored;
// nothing is reported. Call before any window exists.
void set_taskbar_identity(const QString& app_id);

}  // namespace tessivo::platform

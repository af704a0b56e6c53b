/*
 * Passes the identifier to the shell through a function pointer fetched from shell32.dll, so the
 * program still starts where that function is missing.
 */
#include "platform/taskbar_identity.h"

#ifdef _WIN32
#include <string>
#include <windows.h>
#endif

namespace tessivo::platform {

void set_taskbar_identity(const QString& app_id)
{
#ifdef _WIN32
    // Looked up at run time: older shells lack the function.
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (!shell)
        return;
    using SetAppIdFn = HRESULT(WINAPI*)(PCWSTR);
    auto set_app_id = reinterpret_cast<SetAppIdFn>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
    if (set_app_id) {
        const std::wstring id = app_id.toStdWString();
        (void)set_app_id(id.c_str());
    }
    // Balances LoadLibraryW, whether or not the function was found.
    FreeLibrary(shell);
#else
    (void)app_id;
#endif
}

}  // namespace tessivo::platform

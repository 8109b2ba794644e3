// dx_create: DirectDraw from ddraw.dll, loaded when first asked for rather than at start-up (the
// GDI path never loads it).
// Under Wine, DirectDraw runs on wined3d, whose command thread spins for some milliseconds after
// each batch of work it is handed: with the few small frames this program draws a second, that
// spinning cost more than the rest of the program together. Its commands then run in the calling
// thread instead ("csmt" off), a setting wined3d reads from WINE_D3D_CONFIG, through the C
// runtime ucrtbase.dll, once as it is loaded: so the variable is set, in the process's
// environment and in that runtime's copy of it, before ddraw.dll (and wined3d with it) is loaded,
// unless the user has set it.
#include "video/video_win32.h"

#include <windows.h>

#include <ddraw.h>

namespace {

using Create = HRESULT(WINAPI *)(GUID *, LPDIRECTDRAW *, IUnknown *);
Create create = nullptr;

// Looks up `name` in the loaded module `module`; null when either is not there.
template <typename F> F lookup(const wchar_t *module, const char *name) {
    HMODULE handle = GetModuleHandleW(module);
    return handle ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)))
                  : nullptr;
}

void wine_config() {
    if (!lookup<void (*)()>(L"ntdll.dll", "wine_get_version")) return; // Windows
    if (GetEnvironmentVariableW(L"WINE_D3D_CONFIG", nullptr, 0) > 0) return;
    SetEnvironmentVariableW(L"WINE_D3D_CONFIG", L"csmt=0");
    if (auto put = lookup<int(__cdecl *)(const char *)>(L"ucrtbase.dll", "_putenv"))
        put("WINE_D3D_CONFIG=csmt=0");
}

} // namespace

bool dx_create(IDirectDraw **out) {
    *out = nullptr;
    if (!create) {
        wine_config();
        HMODULE ddraw = LoadLibraryW(L"ddraw.dll");
        if (!ddraw) return false;
        create = reinterpret_cast<Create>(
            reinterpret_cast<void (*)()>(GetProcAddress(ddraw, "DirectDrawCreate")));
        if (!create) return false;
    }
    if (create(nullptr, out, nullptr) == DD_OK && *out) return true;
    *out = nullptr;
    return false;
}

// dx_create with the real ddraw.dll, under Wine: DirectDraw starts, and wined3d's command thread
// (which spins after every frame drawn) is not running, unless the user's own WINE_D3D_CONFIG
// turns it on: that case runs in a second process of this program (argument "own"), as the
// setting is read once, when ddraw.dll is loaded.
#include "tests/windows/check.h"
#include "video/video_win32.h"

#include <windows.h>

#include <ddraw.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>

namespace {

// Whether a thread of this process is named `name` (Wine names its own threads).
bool thread_named(const wchar_t *name) {
    using Describe = HRESULT(WINAPI *)(HANDLE, PWSTR *);
    auto describe = reinterpret_cast<Describe>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (!describe || snapshot == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more && !found;
         more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        PWSTR text = nullptr;
        if (SUCCEEDED(describe(thread, &text)) && text) {
            found = std::wcscmp(text, name) == 0;
            LocalFree(text);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return found;
}

// DirectDraw from ddraw.dll; whether wined3d's command thread runs beside it.
bool command_thread_runs(const char *name) {
    IDirectDraw *directdraw = nullptr;
    check(dx_create(&directdraw), name, "DirectDraw starts");
    Sleep(100); // the thread, where it is made, has started and named itself
    const bool runs = thread_named(L"wined3d_cs");
    if (directdraw) directdraw->Release();
    return runs;
}

} // namespace

int main(int argc, char **argv) {
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        check(false, "wine", "this test runs under Wine");
        return check_done("ddraw_load_test");
    }
    if (argc > 1 && std::string(argv[1]) == "own") {
        check(command_thread_runs("own"), "own", "the user's WINE_D3D_CONFIG=csmt=1 is kept");
        return check_done("ddraw_load_test (own setting)");
    }
    check(!command_thread_runs("default"), "default", "wined3d's command thread is off");

    // The same program again, with the user's own setting.
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(path) + L"\" own";
    SetEnvironmentVariableW(L"WINE_D3D_CONFIG", L"csmt=1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD code = 1;
    if (CreateProcessW(path, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    check(code == 0, "own", "the second process passed (exit code %lu)",
          static_cast<unsigned long>(code));
    return check_done("ddraw_load_test");
}

/* GetTickCount64 for Windows XP, where kernel32 has only GetTickCount.
 * tools/windows-libs compiles libmosquitto with GetTickCount64 renamed to
 * comc_GetTickCount64, so that its import of the Vista function becomes a
 * call to this one, and the i686 build keeps starting on XP.
 *
 * Where kernel32 exports GetTickCount64 (Vista on), that answers. On XP the
 * 32-bit count wraps after 49.7 days; every wrap seen adds 2^32. A wrap is
 * seen as long as calls come less than 49.7 days apart, which libmosquitto's
 * keep-alive checks ensure. The count is kept for one thread: libmosquitto is
 * built without its threads and comcd calls it from its one loop. */
#include <windows.h>

typedef ULONGLONG(WINAPI* TickCount64)(void);

ULONGLONG WINAPI comc_GetTickCount64(void);

/* libmosquitto's windows.h declares the renamed function dllimport, so its
 * calls go through an import pointer of that name: this is it. */
#if defined(__i386__)
#define COMC_TICK_IMPORT "__imp__comc_GetTickCount64@0"
#else
#define COMC_TICK_IMPORT "__imp_comc_GetTickCount64"
#endif
TickCount64 comc_GetTickCount64_import __asm__(COMC_TICK_IMPORT) = comc_GetTickCount64;

static TickCount64 system_tick_count64(void) {
    static int looked_up;
    static TickCount64 found;
    if (!looked_up) {
        HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
        if (kernel32) {
            found = (TickCount64)(void (*)(void))GetProcAddress(kernel32, "GetTickCount64");
        }
        looked_up = 1;
    }
    return found;
}

static ULONGLONG extended_tick_count(void) {
    static DWORD last;
    static ULONGLONG wraps;
    DWORD now = GetTickCount();
    if (now < last) {
        wraps += 1;
    }
    last = now;
    return (wraps << 32) | now;
}

ULONGLONG WINAPI comc_GetTickCount64(void) {
    TickCount64 system = system_tick_count64();
    return system ? system() : extended_tick_count();
}

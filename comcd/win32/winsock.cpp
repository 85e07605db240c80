#include "comcd/win32/winsock.h"

namespace comcd::win32 {

bool SetNonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

} // namespace comcd::win32

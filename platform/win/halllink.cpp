// The hall link: windows of other processes. Until it exists, no window is remote.
#include "platform/win/error.h"
#include "platform/win/kernel.h"

namespace winimpl {

DWORD OwnLinkTag() {
    return 0;
}

bool RemoteIsWindow(HWND) {
    return false;
}

bool RemotePost(HWND, UINT, WPARAM, LPARAM) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

bool RemoteSend(HWND, UINT, WPARAM, LPARAM, Deadline, LRESULT*) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

}  // namespace winimpl

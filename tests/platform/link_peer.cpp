// The other process of the hall-link test. Given the test's window value, it makes a window,
// announces it with a send (during which the test sends it a copy-data block), sends a
// copy-data block of its own, posts its findings and ends without destroying its window.
#include "platform/win/sync.h"
#include "platform/win/window.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT WM_PEER_HELLO = WM_APP + 1;
constexpr UINT WM_PEER_DONE = WM_APP + 2;
int g_exitRecordOk = 0;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const BYTE*>(cds->lpData);
        bool ok = cds->dwData == 2 && cds->cbData == 188 && bytes;
        for (DWORD i = 0; ok && i < cds->cbData; ++i)
            ok = bytes[i] == static_cast<BYTE>(i * 3);
        g_exitRecordOk = ok ? 1 : 0;
        return ok ? 1 : 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    alarm(30);  // never outlive a test that went wrong
    if (argc < 2) return 2;
    HWND test = UlongToHwnd(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)));
    WNDCLASS wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = "Link Peer";
    RegisterClass(&wc);
    HWND own =
        CreateWindowEx(0, "Link Peer", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!own || !IsWindow(test)) return 3;

    DWORD_PTR reply = 0;
    int helloOk = SendMessageTimeout(test, WM_PEER_HELLO, reinterpret_cast<WPARAM>(own), 1234,
                                     SMTO_NORMAL, 10000, &reply) &&
                  reply == 77;

    static BYTE table[3000];
    for (size_t i = 0; i < sizeof table; ++i)
        table[i] = static_cast<BYTE>(i * 7);
    COPYDATASTRUCT cds{1, sizeof table, table};
    reply = 0;
    int copyOk = SendMessageTimeout(test, WM_COPYDATA, reinterpret_cast<WPARAM>(own),
                                    reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10000, &reply) &&
                 reply == sizeof table;

    PostMessage(test, WM_PEER_DONE, helloOk | copyOk << 1 | g_exitRecordOk << 2, 0);
    return 0;
}

// A stand-in client for the hall's tests: started by tavo-hall with the hall's command line,
// it checks the line, announces a window to its hall window, waits for the table snapshot,
// sends its exit record and ends. Its exit status says what went wrong (0: nothing).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/wire/HallWire.h"
#include "platform/win/win.h"

namespace {

int g_snapshotPlayers = -1;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::vector<unsigned char> plain;
        HallSnapshot s;
        if (cds->dwData == HALL_DATA_TABLE_INFO &&
            DecipherHallPayload(cds->lpData, static_cast<int>(cds->cbData), plain) &&
            DecodeHallSnapshot(CWireReader(plain.data(), static_cast<int>(plain.size())), &s)) {
            g_snapshotPlayers = static_cast<int>(s.seated.size() + s.lookers.size());
        }
        PostQuitMessage(0);
        return 1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    alarm(30);  // never outlive a test that went wrong
    if (argc != 2) return 3;
    std::string line = argv[1];
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') return 4;
    std::vector<std::string> fields;
    std::size_t start = 1;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(line.substr(start, bar - start));
    fields.push_back(line.substr(start, line.size() - 1 - start));
    if (fields.size() != HCL_FIELD_COUNT) return 5;
    // The hall's own program folder is not handed on.
    const char* programDir = std::getenv("TAVO_PROGRAM_DIR");
    if (programDir && std::strstr(programDir, "hall")) return 6;

    WNDCLASS wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = "Fake Frame";
    RegisterClass(&wc);
    HWND frame =
        CreateWindowEx(0, "Fake Frame", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    HWND hall =
        UlongToHwnd(static_cast<DWORD>(std::strtoul(fields[HCL_HALL_WND].c_str(), nullptr, 10)));
    const int table = std::atoi(fields[HCL_TABLE_NO].c_str());
    DWORD_PTR reply = 0;
    if (!SendMessageTimeout(hall, WM_HALL_GAME_WINDOW, reinterpret_cast<WPARAM>(frame), table,
                            SMTO_NORMAL, 5000, &reply)) {
        return 7;
    }
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
        DispatchMessage(&msg);
    if (g_snapshotPlayers < 1) return 8;

    HallExitRecord r;
    r.frameWnd = HandleToUlong(frame);
    r.userId = std::atoi(fields[HCL_USER_ID].c_str());
    r.tableNo = table;
    r.chair = std::atoi(fields[HCL_CHAIR].c_str());
    r.isLooker = std::atoi(fields[HCL_IS_LOOKER].c_str());
    r.gameId = std::atoi(fields[HCL_GAME_ID].c_str());
    unsigned char bytes[HALL_EXIT_RECORD_SIZE];
    EncodeHallExitRecord(r, bytes);
    COPYDATASTRUCT cds{HALL_EXIT_NORMAL, sizeof bytes, bytes};
    if (!SendMessageTimeout(hall, WM_COPYDATA, reinterpret_cast<WPARAM>(frame),
                            reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &reply)) {
        return 9;
    }
    return 0;
}

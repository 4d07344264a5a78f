// The messages between CHtmlView's browser (platform/ui/webview.cpp) and the browser's own
// process (platform/webview/webview_helper.cpp), over a socket pair of kind SOCK_SEQPACKET: one
// message per packet, so no framing is needed. A message is its kind (one byte) followed by its
// fields, each ended by a zero byte; URLs and frame names are UTF-8, as the engine gives them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavo::webview {

// The program to the browser.
constexpr char kLoad = 'L';      // url: load it
constexpr char kStop = 'S';      // stop loading
constexpr char kDecision = 'D';  // id, "1" to cancel or "0": the answer to a kNavigating
// The browser to the program.
constexpr char kNavigating = 'N';  // id, url, frame: may it go there? (a kDecision answers)
constexpr char kNewWindow = 'W';   // url: a page asks for a new window (a kLoad opens it here)
constexpr char kLoaded = 'C';      // url: the page has loaded
constexpr char kFailed = 'F';      // url, frame, error (below): a navigation failed
constexpr char kLocation = 'U';    // url: the page's address changed
constexpr char kBusy = 'B';        // "1" while a page loads, "0" when it stopped

// What a failed navigation's kFailed names (the view turns it into its status code).
enum class Failure { Other, Connection, Certificate, Security, Auth, NotFound, Request, Cancelled };

// The largest packet either side reads; a longer one is dropped whole.
constexpr std::size_t kMaxMessage = 64 * 1024;

inline std::string Message(char kind, std::initializer_list<std::string_view> fields) {
    std::string m(1, kind);
    for (std::string_view f : fields) {
        m.append(f);
        m.push_back('\0');
    }
    return m;
}

// The kind and fields of a packet; false when it is empty.
inline bool ParseMessage(std::string_view packet, char& kind, std::vector<std::string>& fields) {
    fields.clear();
    if (packet.empty()) return false;
    kind = packet[0];
    packet.remove_prefix(1);
    while (!packet.empty()) {
        const std::size_t end = packet.find('\0');
        fields.emplace_back(packet.substr(0, end));
        if (end == std::string_view::npos) break;
        packet.remove_prefix(end + 1);
    }
    return true;
}

}  // namespace tavo::webview

// The program "tavo-webview": CHtmlView's browser in a process of its own, so that the browser
// engine's libraries (the engine, its script engine, the GL stack it opens a display with) are
// never loaded into the table client. It shows its page in a GtkPlug embedded (XEmbed) in the
// GtkSocket that the view put into its window, and answers the view over a socket pair
// (platform/webview/webview_wire.h): the view sends what to load, this program reports what the
// page does and waits for the view's decision before each navigation.
//
//   tavo-webview SOCKET-WINDOW FD PARENT-PID
//
// It ends with its view: at the end of the socket pair (the view closed it, or the program that
// holds it ended), when its plug is destroyed with the view's window, and, through
// PR_SET_PDEATHSIG, when the program that started it ends.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/xgone.h"
#include "platform/webview/webview_wire.h"

namespace {

namespace wire = tavo::webview;

int g_fd = -1;
WebKitWebView* g_web = nullptr;
unsigned g_nextDecision = 0;
std::map<unsigned, WebKitPolicyDecision*> g_decisions;  // asked, not answered yet

void End() {
    if (gtk_main_level() > 0) gtk_main_quit();
}

void OnPlugDestroyed(GtkWidget*, gpointer) {
    End();  // the view's window went
}

// The plug's X window went with the view's window (its program closed it, or another client
// destroyed it): the program ends without taking the plug's widgets down, which would unmap the
// page's widgets on the gone window and have the toolkit complain of each.
gboolean OnPlugWindowDestroyed(GtkWidget*, GdkEvent*, gpointer) {
    End();
    return TRUE;
}

void Send(const std::string& message) {
    if (g_fd < 0) return;
    if (send(g_fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) End();
}

const char* Text(const char* s) {
    return s ? s : "";
}

wire::Failure FailureOf(const GError* error) {
    if (!error) return wire::Failure::Other;
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED:
                return wire::Failure::Cancelled;
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
                return wire::Failure::NotFound;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
                return wire::Failure::Request;
            default:
                return wire::Failure::Connection;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        // A navigation the view cancelled, or one that a newer one replaced.
        if (error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
            return wire::Failure::Cancelled;
        return wire::Failure::Request;
    }
    if (error->domain == G_TLS_ERROR) return wire::Failure::Certificate;
    if (error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR)
        return wire::Failure::Connection;
    return wire::Failure::Other;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the engine's own choice
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* url =
        Text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // There are no other windows: the view may open the page here.
        webkit_policy_decision_ignore(decision);
        Send(wire::Message(wire::kNewWindow, {url}));
        return TRUE;
    }
    const unsigned id = ++g_nextDecision;
    g_decisions[id] = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    Send(wire::Message(wire::kNavigating, {std::to_string(id), url,
                                           Text(webkit_navigation_action_get_frame_name(action))}));
    return TRUE;
}

void OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED)
        Send(wire::Message(wire::kLoaded, {Text(webkit_web_view_get_uri(web))}));
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* url, GError* error, gpointer) {
    Send(wire::Message(wire::kFailed,
                       {Text(url), "", std::to_string(static_cast<int>(FailureOf(error)))}));
    return FALSE;  // the engine's error page shows unless the view stops it
}

void OnUri(GObject*, GParamSpec*, gpointer) {
    Send(wire::Message(wire::kLocation, {Text(webkit_web_view_get_uri(g_web))}));
}

void OnLoading(GObject*, GParamSpec*, gpointer) {
    Send(wire::Message(wire::kBusy, {webkit_web_view_is_loading(g_web) ? "1" : "0"}));
}

void Handle(char kind, const std::vector<std::string>& fields) {
    switch (kind) {
        case wire::kLoad:
            if (!fields.empty()) webkit_web_view_load_uri(g_web, fields[0].c_str());
            break;
        case wire::kStop:
            webkit_web_view_stop_loading(g_web);
            break;
        case wire::kDecision: {
            if (fields.size() < 2) break;
            auto it = g_decisions.find(
                static_cast<unsigned>(std::strtoul(fields[0].c_str(), nullptr, 10)));
            if (it == g_decisions.end()) break;
            if (fields[1] == "1")
                webkit_policy_decision_ignore(it->second);
            else
                webkit_policy_decision_use(it->second);
            g_object_unref(it->second);
            g_decisions.erase(it);
            break;
        }
        default:
            break;
    }
}

gboolean OnView(gint fd, GIOCondition, gpointer) {
    std::vector<char> buffer(wire::kMaxMessage);
    std::vector<std::string> fields;
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            End();  // the view is gone
            return G_SOURCE_REMOVE;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return G_SOURCE_CONTINUE;                        // all read
        if (static_cast<std::size_t>(n) > buffer.size()) continue;  // too long: dropped
        char kind = 0;
        if (wire::ParseMessage(std::string_view(buffer.data(), static_cast<std::size_t>(n)), kind,
                               fields))
            Handle(kind, fields);
    }
}

// Whether the machine has a DRM render node (/dev/dri/renderD*), a GPU's device.
bool HasRenderNode() {
    DIR* dri = opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (dirent* e = readdir(dri)) {
        if (std::strncmp(e->d_name, "renderD", 7) == 0) found = true;
    }
    closedir(dri);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tavo-webview SOCKET-WINDOW FD PARENT-PID\n");
        return 2;
    }
    const auto socketWindow = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    g_fd = std::atoi(argv[2]);
    const pid_t parent = static_cast<pid_t>(std::atol(argv[3]));
    // Ends with the program that started it, also when that one ended before this line.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 1;
    fcntl(g_fd, F_SETFD, FD_CLOEXEC);  // the engine's own processes do not inherit it
    fcntl(g_fd, F_SETFL, fcntl(g_fd, F_GETFL) & ~O_NONBLOCK);

    // The view's program chose the engine's drawing (no GPU compositing) and the toolkit's (no
    // GL) in the environment this program inherits (InitUi).
    // On a machine without a DRM render node (an X server without a GPU: Xvfb, a virtual
    // machine) the engine's search for the render device to give its web process would open a
    // GL display here only to find none: Mesa's software driver and the LLVM it links, some
    // 30 MB of this program's pages (8 MB of them relocated data of its own). The device is
    // named instead, as none: the web process opens its own display as before, and draws, runs
    // scripts and WebGL alike. With a render node the engine finds its device as before.
    if (!std::getenv("WEBKIT_WEB_RENDER_DEVICE_FILE") && !HasRenderNode())
        setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
    // The page's scripts run in the script engine's interpreter, without its JIT compilers: an
    // advert page's few scripts need no compiled code, and the compilers' code and the memory
    // of what they compile cost the browser's processes some 2.5 MB. The engine's processes
    // inherit the setting; a value the user set stays.
    setenv("JSC_useJIT", "false", 0);
    gdk_set_allowed_backends("x11");  // XEmbed is a protocol of X
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "tavo-webview: no display\n");
        return 1;
    }
    // The plug's window goes with the view's window, also when another client destroyed that
    // one: the requests still on their way to it must not end this program with an X error
    // before the plug's destroy ends it.
    tavo::ui::DropErrorsOnGoneOwnResources(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));

    GtkWidget* plug = gtk_plug_new(socketWindow);
    g_signal_connect(plug, "destroy", G_CALLBACK(OnPlugDestroyed), nullptr);
    g_signal_connect(plug, "destroy-event", G_CALLBACK(OnPlugWindowDestroyed), nullptr);
    // One page in a pane, no going back and forth: the engine's caches for a single document
    // (no page cache of earlier pages, small memory caches) instead of a browser's.
    webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                       WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_web = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_signal_connect(g_web, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
    g_signal_connect(g_web, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    g_signal_connect(g_web, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
    g_signal_connect(g_web, "notify::uri", G_CALLBACK(OnUri), nullptr);
    g_signal_connect(g_web, "notify::is-loading", G_CALLBACK(OnLoading), nullptr);
    gtk_container_add(GTK_CONTAINER(plug), GTK_WIDGET(g_web));
    gtk_widget_show_all(plug);
    g_unix_fd_add(g_fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnView, nullptr);
    gtk_main();
    return 0;
}

// CHtmlView's browser as seen from the program: a GtkSocket in the view's window, in which the
// program "tavo-webview" (platform/webview/webview_helper.cpp) shows its page, and the socket
// pair over which the two talk (platform/webview/webview_wire.h). Nothing here waits for the
// browser: what it reports arrives through the UI thread's loop, and its questions (may it
// navigate?) are answered from there.
#include "platform/ui/webview.h"

#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/nativewin.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/webview/webview_wire.h"

extern char** environ;

namespace tavo::ui {

namespace {

namespace wire = tavo::webview;

std::string g_program;  // UseWebBrowserProgram's choice

// The folder of the running program's file, with a final '/'.
std::string ProgramFileFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string file(path, static_cast<std::size_t>(n));
    return file.substr(0, file.rfind('/') + 1);
}

// The browser program: beside the program, then where the build made it (test and tool
// programs run from other folders of the build); empty when there is none.
std::string BrowserProgram() {
    if (!g_program.empty()) return g_program;
    const std::string places[] = {ProgramFileFolder() + "tavo-webview",
#ifdef TAVO_WEBVIEW_PROGRAM
                                  TAVO_WEBVIEW_PROGRAM
#endif
    };
    for (const std::string& place : places) {
        if (!place.empty() && access(place.c_str(), X_OK) == 0) return place;
    }
    return {};
}

void Reap(GPid pid, gint, gpointer) {
    g_spawn_close_pid(pid);
}

class RemoteBrowser final : public WebBrowser {
public:
    RemoteBrowser(WebBrowserEvents* events, wxNativeWindow* native, int fd, pid_t pid)
        : m_events(events), m_native(native), m_fd(fd), m_pid(pid) {
        m_watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                OnReadable, this);
    }
    ~RemoteBrowser() override {
        if (m_gone) *m_gone = true;
        Forget();  // the program sees the end of the pair and ends
        m_native->Destroy();
    }

    void LoadURL(const wxString& url) override {
        Send(wire::Message(wire::kLoad, {url.utf8_string()}));
    }
    wxString GetCurrentURL() const override { return m_url; }
    void Stop() override { Send(wire::Message(wire::kStop, {})); }
    bool IsBusy() const override { return m_busy; }
    void SetSize(int width, int height) override { m_native->SetSize(0, 0, width, height); }

private:
    static gboolean OnReadable(gint, GIOCondition, gpointer self) {
        return static_cast<RemoteBrowser*>(self)->Receive() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    // Handles what has arrived; false when the source goes (the program ended, or a handler
    // deleted this browser).
    bool Receive() {
        bool gone = false;
        m_gone = &gone;
        std::vector<char> buffer(wire::kMaxMessage);
        std::vector<std::string> fields;
        for (;;) {
            const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            if (n <= 0) {
                Ended("ended");
                break;
            }
            if (static_cast<std::size_t>(n) > buffer.size()) continue;  // too long: dropped
            char kind = 0;
            if (!wire::ParseMessage(std::string_view(buffer.data(), static_cast<std::size_t>(n)),
                                    kind, fields))
                continue;
            Handle(kind, fields);
            if (gone) return false;
            if (m_fd < 0) break;
        }
        m_gone = nullptr;
        return m_fd >= 0;
    }

    void Handle(char kind, std::vector<std::string>& f) {
        f.resize(3);  // missing fields are empty
        const wxString url = wxString::FromUTF8(f[0]);
        switch (kind) {
            case wire::kNavigating: {
                const bool cancel =
                    m_events->Navigating(wxString::FromUTF8(f[1]), wxString::FromUTF8(f[2]));
                if (!*m_gone) Send(wire::Message(wire::kDecision, {f[0], cancel ? "1" : "0"}));
                break;
            }
            case wire::kNewWindow:
                if (m_events->NewWindow() && !*m_gone) LoadURL(url);
                break;
            case wire::kLoaded:
                m_events->Loaded(url);
                break;
            case wire::kFailed:
                if (m_events->Failed(url, wxString::FromUTF8(f[1]), std::atoi(f[2].c_str())) &&
                    !*m_gone)
                    Stop();
                break;
            case wire::kLocation:
                m_url = url;
                break;
            case wire::kBusy:
                m_busy = f[0] == "1";
                break;
            default:
                break;
        }
    }

    void Send(const std::string& message) {
        if (m_fd < 0) return;
        // A program that has not read a socket buffer's worth of messages does not answer.
        if (send(m_fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
            if (errno == EAGAIN) kill(m_pid, SIGTERM);
            Ended(errno == EAGAIN ? "does not answer" : "ended");
        }
    }

    // The program is gone: the view stays empty from now on.
    void Ended(const char* how) {
        std::fprintf(stderr, "tavo: the web browser (pid %d) %s; the HTML view stays empty\n",
                     static_cast<int>(m_pid), how);
        Forget();
        m_url.clear();
        m_busy = false;
    }

    void Forget() {
        if (m_watch) g_source_remove(m_watch);
        m_watch = 0;
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    WebBrowserEvents* m_events;
    wxNativeWindow* m_native;
    int m_fd;
    pid_t m_pid;
    guint m_watch = 0;
    bool* m_gone = nullptr;  // while Receive runs: set when a handler deleted this browser
    wxString m_url;
    bool m_busy = false;
};

// Starts the program for the socket window; its pid and this side's end of the pair, or -1.
int StartProgram(const std::string& program, unsigned long window, pid_t& pid) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    // The program's end becomes its descriptor 3 (dup2 clears close-on-exec there).
    const int theirs = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    close(pair[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    std::string args[] = {program, std::to_string(window), "3", std::to_string(getpid())};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(theirs);
    if (error != 0) {
        std::fprintf(stderr, "tavo: %s: %s\n", program.c_str(), std::strerror(error));
        close(pair[0]);
        return -1;
    }
    g_child_watch_add(pid, Reap, nullptr);
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    return pair[0];
}

// The socket keeps its place when its plug goes (the program ended): the view stays empty.
gboolean KeepSocket(GtkSocket*, gpointer) {
    return TRUE;
}

}  // namespace

WebBrowser* CreateWebBrowser(wxWindow* parent, int width, int height, WebBrowserEvents* events) {
    const std::string program = BrowserProgram();
    if (program.empty()) return nullptr;
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return nullptr;  // XEmbed needs X
    GtkWidget* socket = gtk_socket_new();
    g_signal_connect(socket, "plug-removed", G_CALLBACK(KeepSocket), nullptr);
    auto* native = new wxNativeWindow(parent, wxID_ANY, socket);
    native->SetSize(0, 0, width, height);
    gtk_widget_realize(socket);
    pid_t pid = 0;
    const int fd = StartProgram(
        program, static_cast<unsigned long>(gtk_socket_get_id(GTK_SOCKET(socket))), pid);
    if (fd < 0) {
        native->Destroy();
        return nullptr;
    }
    return new RemoteBrowser(events, native, fd, pid);
}

void UseWebBrowserProgram(const char* path) {
    g_program = path ? path : "";
}

}  // namespace tavo::ui

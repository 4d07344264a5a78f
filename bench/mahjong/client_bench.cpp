// The real table client's start and size: the local game server with robots on three chairs, the
// proxy, the web pages and the local hall, which starts `tavo` (the end-to-end tests' table).
// The start is timed from the hall's start to the client's log line "table drawn" (its first
// frame shown after entering the table). The sizes are read from /proc: the client's resident
// and proportional set sizes, those of every process it started (the browser's helpers: in all,
// and each kind's proportional size: our browser program, WebKit's web and network processes),
// the pages of them all counted once (their proportional size with no other program sharing
// them), and the number of shared libraries it has mapped; at the table (once the first hand
// runs, the advert page has had its time) and after 20 hands played on auto-play against the
// robots.
// Bounds raced in the same run: 1.0 s to the table drawn, 120 MB resident at the table, 130 MB
// after 20 hands, 200 MB proportional for the client and its helpers together.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "tests/mahjong/e2e/PlayTable.h"

namespace {

namespace fs = std::filesystem;
using play_e2e::PlayTable;
using play_e2e::TableSetup;

constexpr double kDrawnBoundMs = 1000;
constexpr double kResidentBoundMb = 120;
constexpr double kResidentAfterHandsBoundMb = 130;
constexpr double kProportionalBoundMb = 200;
constexpr int kHands = 20;
constexpr int kWaitMs = 120000;  // a last guard: a start or a hand takes seconds

long NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A "Name:  N kB" field of a /proc file in MB, 0 when missing.
double FieldMb(const std::string& path, const std::string& name) {
    std::istringstream in(ReadAll(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::atof(line.c_str() + name.size() + 1) / 1024;
    }
    return 0;
}

int ParentOf(int pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    int parent = 0;
    char state = 0;
    std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent);
    return parent;
}

// Every process started by pid, and by those, and so on.
std::vector<int> Descendants(int pid) {
    std::vector<int> all;
    DIR* proc = opendir("/proc");
    if (!proc) return all;
    std::vector<int> pids;
    while (dirent* e = readdir(proc)) {
        const int p = std::atoi(e->d_name);
        if (p > 0) pids.push_back(p);
    }
    closedir(proc);
    for (int p : pids) {
        for (int up = ParentOf(p), steps = 0; up > 1 && steps < 16; up = ParentOf(up), ++steps) {
            if (up == pid) {
                all.push_back(p);
                break;
            }
        }
    }
    return all;
}

// When the process started, in milliseconds of the monotonic clock (which counts from the boot
// like the process's start time, in clock ticks, on a machine that has not slept).
long StartedMs(int pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return static_cast<long>(std::atoll(field.c_str()) * 1000 / sysconf(_SC_CLK_TCK));
    }
    return 0;
}

// The browser's processes by their program's name (/proc/PID/comm, cut at 15 characters): our
// own program and WebKit's web and network processes; any other helper counts as "other".
const char* const kHelperKinds[] = {"webview", "web_process", "network_process", "other"};
constexpr int kHelperKindCount = 4;

int HelperKind(int pid) {
    std::string name = ReadAll("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    if (name == "tavo-webview") return 0;
    if (name.rfind("WebKitWebProc", 0) == 0) return 1;
    if (name.rfind("WebKitNetwork", 0) == 0) return 2;
    return 3;
}

struct Sizes {
    double residentMb = 0, peakMb = 0, pssMb = 0, helpersPssMb = 0, helpersResidentMb = 0;
    double helperPssMb[kHelperKindCount] = {};  // each kind's, summed over its processes
    double distinctMb = 0;                      // the client's and its helpers' pages, once
    int helpers = 0, libraries = 0;
};

// Every physical page that the processes map, counted once, in MB: their proportional size in
// all when no other process shares their pages (a library's pages that another program's
// processes also map lower the proportional sizes by as much as they share: other browsers on
// the machine split the engine's libraries). Slightly above the proportional size on a quiet
// machine, where the X server and the tools share a few common libraries. Needs the page frame
// numbers of /proc/PID/pagemap (root); 0 without them.
double DistinctMb(const std::vector<int>& pids) {
    std::unordered_set<std::uint64_t> frames;
    for (int pid : pids) {
        const std::string dir = "/proc/" + std::to_string(pid);
        const int pagemap = open((dir + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
        if (pagemap < 0) continue;
        std::istringstream smaps(ReadAll(dir + "/smaps"));
        std::string line;
        unsigned long start = 0, end = 0;
        std::vector<std::uint64_t> entries;
        while (std::getline(smaps, line)) {
            unsigned long a = 0, b = 0;
            if (std::sscanf(line.c_str(), "%lx-%lx ", &a, &b) == 2 && line.find(':') > 8) {
                start = a;
                end = b;
                continue;
            }
            // Only areas with resident pages: the engine reserves gigabytes it never touches.
            if (line.rfind("Rss:", 0) != 0 || std::atol(line.c_str() + 4) == 0) continue;
            entries.resize((end - start) / 4096);
            const ssize_t n = pread(pagemap, entries.data(), entries.size() * 8,
                                    static_cast<off_t>(start / 4096 * 8));
            for (ssize_t i = 0; i < n / 8; ++i) {
                const std::uint64_t e = entries[static_cast<std::size_t>(i)];
                const std::uint64_t frame = e & ((std::uint64_t{1} << 55) - 1);
                if ((e >> 63) && frame) frames.insert(frame);
            }
        }
        close(pagemap);
    }
    return static_cast<double>(frames.size()) * 4096 / (1024 * 1024);
}

Sizes SizesOf(int pid) {
    Sizes s;
    const std::string dir = "/proc/" + std::to_string(pid);
    s.residentMb = FieldMb(dir + "/status", "VmRSS");
    s.peakMb = FieldMb(dir + "/status", "VmHWM");
    s.pssMb = FieldMb(dir + "/smaps_rollup", "Pss");
    const std::vector<int> helpers = Descendants(pid);
    std::vector<int> group = helpers;
    group.push_back(pid);
    s.distinctMb = DistinctMb(group);
    for (int child : helpers) {
        const std::string d = "/proc/" + std::to_string(child);
        const double pss = FieldMb(d + "/smaps_rollup", "Pss");
        s.helpersPssMb += pss;
        s.helperPssMb[HelperKind(child)] += pss;
        s.helpersResidentMb += FieldMb(d + "/status", "VmRSS");
        ++s.helpers;
    }
    std::set<std::string> libraries;
    std::istringstream maps(ReadAll(dir + "/maps"));
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos) libraries.insert(path);
    }
    s.libraries = static_cast<int>(libraries.size());
    return s;
}

void Report(benchmark::State& state, const std::string& prefix, const Sizes& s) {
    state.counters[prefix + "resident_MB"] = s.residentMb;
    state.counters[prefix + "peak_MB"] = s.peakMb;
    state.counters[prefix + "pss_MB"] = s.pssMb;
    state.counters[prefix + "helpers"] = s.helpers;
    state.counters[prefix + "helpers_resident_MB"] = s.helpersResidentMb;
    state.counters[prefix + "helpers_pss_MB"] = s.helpersPssMb;
    state.counters[prefix + "total_pss_MB"] = s.pssMb + s.helpersPssMb;
    for (int k = 0; k < kHelperKindCount; ++k)
        state.counters[prefix + kHelperKinds[k] + "_pss_MB"] = s.helperPssMb[k];
    state.counters[prefix + "total_distinct_MB"] = s.distinctMb;
    state.counters[prefix + "libraries"] = s.libraries;
}

// The client's log lines of its start, in order; the last one ends it.
const char* const kPhases[] = {"started by the hall", "connected to the game server",
                               "version checked",     "main frame created",
                               "table entered",       "table drawn"};
const char* const kPhaseCounters[] = {"started_ms", "connected_ms", "version_ms",
                                      "frame_ms",   "entered_ms",   "drawn_ms"};
constexpr int kPhaseCount = 6;

// Watches the client's folder for its log's start lines; the times they appeared.
class StartWatch {
public:
    StartWatch(const std::string& folder, const std::string& trace)
        : m_folder(folder), m_trace(trace) {
        fs::create_directories(folder);
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) inotify_add_watch(m_fd, folder.c_str(), IN_MODIFY | IN_CREATE);
        m_thread = std::thread([this] { Run(); });
    }
    ~StartWatch() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }
    // Waits for the last line; the times of every line (0: not seen before the guard).
    const long* Wait() {
        if (m_thread.joinable()) m_thread.join();
        return m_seenMs;
    }
    // The client's sizes as soon as "table drawn" was seen (after Wait).
    const Sizes& DrawnSizes() const { return m_drawnSizes; }

private:
    void Run() {
        const long end = NowMs() + kWaitMs;
        int phase = 0;
        while (!m_stop && phase < kPhaseCount && NowMs() < end) {
            pollfd p{m_fd, POLLIN, 0};
            poll(&p, 1, 200);
            char buffer[4096];
            while (m_fd >= 0 && read(m_fd, buffer, sizeof buffer) > 0) {
            }
            const long now = NowMs();
            std::string log;
            for (const auto& entry : fs::directory_iterator(m_folder)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("Game", 0) == 0 && entry.path().extension() == ".log")
                    log += ReadAll(entry.path().string());
            }
            while (phase < kPhaseCount && log.find(kPhases[phase]) != std::string::npos)
                m_seenMs[phase++] = now;
        }
        // The trace's first line names the client: "client pid=PID ...".
        const std::string trace = ReadAll(m_trace);
        const auto at = trace.find("pid=");
        if (phase == kPhaseCount && at != std::string::npos)
            m_drawnSizes = SizesOf(std::atoi(trace.c_str() + at + 4));
    }
    std::string m_folder;
    std::string m_trace;
    Sizes m_drawnSizes;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    long m_seenMs[kPhaseCount] = {};
    std::thread m_thread;
};

TableSetup RobotTable() {
    TableSetup setup;
    setup.users = {1001};
    setup.robotChairs = "1,2,3";
    setup.dealMs = 2000;
    return setup;
}

void Environment() {
    setenv("TAVO_RES_DIR", (std::string(TAVO_ART_DIR) + "/res:" + TAVO_SOURCE_DIR + "/res").c_str(),
           1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// Hall start to the table drawn, and the sizes once the first hand runs.
void ClientStartToTableDrawn(benchmark::State& state) {
    Environment();
    Sizes sizes;
    for (auto _ : state) {
        PlayTable t;
        StartWatch watch(t.files / "client", t.files / "trace/play-1001.trace");
        if (!t.Start(RobotTable())) {
            state.SkipWithError("the table did not start");
            return;
        }
        const long* seen = watch.Wait();
        if (!seen[kPhaseCount - 1]) {
            state.SkipWithError("the client did not log \"table drawn\"");
            return;
        }
        // Just after the first frame: the libraries loaded to draw the table.
        state.counters["drawn_libraries"] = watch.DrawnSizes().libraries;
        state.counters["drawn_resident_MB"] = watch.DrawnSizes().residentMb;
        for (int i = 0; i < kPhaseCount; ++i)
            state.counters[kPhaseCounters[i]] = static_cast<double>(seen[i] - t.hallStartedMs);
        state.SetIterationTime(static_cast<double>(seen[kPhaseCount - 1] - t.hallStartedMs) / 1000);
        state.counters["launched_ms"] =
            static_cast<double>(StartedMs(t.Trace(1001).Pid()) - t.hallStartedMs);
        if (t.StartHandOnAutoPlay(1001, 0) < 0) {
            state.SkipWithError("the first hand did not start");
            return;
        }
        sizes = SizesOf(t.Trace(1001).Pid());
    }
    Report(state, "", sizes);
    state.counters["bound_drawn_ms"] = kDrawnBoundMs;
    state.counters["bound_resident_MB"] = kResidentBoundMb;
    state.counters["bound_total_pss_MB"] = kProportionalBoundMb;
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    double load = 0;
    if (getloadavg(&load, 1) == 1) state.counters["load"] = load;
}

// The sizes at the table and after 20 hands on auto-play against the robots.
void ClientSizesAfterHands(benchmark::State& state) {
    Environment();
    for (auto _ : state) {
        PlayTable t;
        if (!t.Start(RobotTable())) {
            state.SkipWithError("the table did not start");
            return;
        }
        int at = t.StartHandOnAutoPlay(1001, 0);
        if (at < 0) {
            state.SkipWithError("the first hand did not start");
            return;
        }
        const int pid = t.Trace(1001).Pid();
        Report(state, "table_", SizesOf(pid));
        const long started = NowMs();
        for (int hand = 1; hand <= kHands; ++hand) {
            const int result = t.WaitLine(1001, "notify 211080 ", at, kWaitMs);
            if (result < 0) {
                state.SkipWithError("a hand did not end");
                return;
            }
            if (hand == kHands) break;
            // The next hand: the result dialog is closed, start pressed, auto-play switched on.
            const int dialog = t.WaitLine(1001, "dialog result", result, kWaitMs);
            if (dialog < 0) {
                state.SkipWithError("a hand's result did not show");
                return;
            }
            at = t.StartHandOnAutoPlay(1001, dialog);
            if (at < 0) {
                state.SkipWithError("a hand did not start");
                return;
            }
        }
        state.SetIterationTime(static_cast<double>(NowMs() - started) / 1000);
        Report(state, "hands_", SizesOf(pid));
    }
    state.counters["hands"] = kHands;
    state.counters["bound_hands_resident_MB"] = kResidentAfterHandsBoundMb;
    state.counters["bound_total_pss_MB"] = kProportionalBoundMb;
}

BENCHMARK(ClientStartToTableDrawn)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ClientSizesAfterHands)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

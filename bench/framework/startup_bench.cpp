// The client's start: from the hall starting the client to the client's log line for the table
// entered (the hall sends the snapshot as soon as the client announces its window), against the
// local game server on loopback, with the phases on the way (started, connected, version
// checked, frame created, entered) and the client's resident memory once it has entered.
// The client is the demo client (the test game layer over the framework). Without a display the
// benchmark starts its own Xvfb. Bounds raced in the same run: 1.0 s to enter, 120 MB resident.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/spawn.h"

namespace {

constexpr double kEnterBoundSeconds = 1.0;
constexpr double kResidentBoundMb = 120.0;

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Starts a program (found on PATH when its name holds no '/') with its output on a pipe and its
// input from /dev/null, without a fork of this process; the pipe's end to read, -1 on failure.
int SpawnWithOutput(const std::vector<std::string>& args, pid_t* pid) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int rc = tavo::win::SpawnProgram(args[0], args, tavo::win::ProcessEnvironment(), "",
                                           {devnull, out[1], -1}, pid);
    if (devnull >= 0) close(devnull);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        *pid = -1;
        return -1;
    }
    return out[0];
}

// A program started with its output on a pipe; ended by its process id.
class Child {
public:
    ~Child() { Stop(); }
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        // Dies with the benchmark (setpriv's parent-death signal), with env added to its
        // environment (env).
        std::vector<std::string> argv{"setpriv", "--pdeathsig", "TERM", "--", "env"};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.insert(argv.end(), args.begin(), args.end());
        out_ = SpawnWithOutput(argv, &pid_);
        return out_ >= 0;
    }
    // The next line of output, "" after timeoutMs.
    std::string Line(int timeoutMs) {
        const double end = Now() + timeoutMs / 1000.0;
        for (;;) {
            const auto nl = pending_.find('\n');
            if (nl != std::string::npos) {
                std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return line;
            }
            const int left = static_cast<int>((end - Now()) * 1000);
            pollfd p{out_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) return "";
            char buffer[512];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return "";
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    std::string LineStarting(const std::string& prefix, int timeoutMs) {
        const double end = Now() + timeoutMs / 1000.0;
        for (;;) {
            const int left = static_cast<int>((end - Now()) * 1000);
            if (left <= 0) return "";
            const std::string line = Line(left);
            if (line.empty() || line.rfind(prefix, 0) == 0) return line;
        }
    }
    int Port() {
        const std::string line = Line(10000);
        const auto colon = line.rfind(':');
        return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ >= 0) close(out_);
        out_ = -1;
    }
    int fd() const { return out_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

std::string BuildPath(const char* relative) {
    return std::string(TAVO_BINARY_DIR) + "/" + relative;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The client's resident set in MB, 0 when it cannot be read.
double ResidentMb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// A display for the client: the one of the environment, or an Xvfb of our own.
class Display {
public:
    Display() {
        if (std::getenv("DISPLAY")) return;
        // Xvfb writes its display's number on its output once it takes clients.
        const int out =
            SpawnWithOutput({"setpriv", "--pdeathsig", "TERM", "--", "Xvfb", "-displayfd", "1",
                             "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                            &pid_);
        if (out < 0) return;
        char number[16] = {};
        const ssize_t n = read(out, number, sizeof number - 1);
        close(out);
        if (n > 0) {
            // Appended, not built with operator+: GCC's optimiser misreads that as an overlap.
            std::string display = ":";
            display.append(number, std::strcspn(number, "\n"));
            setenv("DISPLAY", display.c_str(), 1);
        }
    }
    ~Display() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// One start of the client, with the times of its phases from the hall's start.
struct Start {
    bool ok = false;
    double phases[5] = {};  // started, connected, version checked, frame created, entered
    double residentMb = 0;
};

const char* const kPhaseLines[5] = {"started by the hall", "connected to the game server",
                                    "version checked", "main frame created", "table entered"};

Start RunOnce(int serverPort, int webPort, const std::string& folder) {
    Start s;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/hall");
    std::filesystem::create_directories(folder + "/client");
    std::filesystem::create_directories(folder + "/system");
    const std::string tables = std::string(TAVO_SOURCE_DIR) + "/tools/common/demo-tables.ini";
    const std::vector<std::string> env = {"TAVO_PROGRAM_DIR=" + folder + "/hall",
                                          "TAVO_SYSTEM_DIR=" + folder + "/system",
                                          "TAVO_RES_DIR=" + std::string(TAVO_SOURCE_DIR) +
                                              "/tests/framework/res:" + TAVO_SOURCE_DIR + "/res",
                                          "SDL_AUDIODRIVER=dummy"};
    Child hall;
    const double start = Now();
    if (!hall.Start({TAVO_HALL_PATH, "--tables", tables, "--server",
                     "127.0.0.1:" + std::to_string(serverPort), "--web",
                     "127.0.0.1:" + std::to_string(webPort), "--users", "1001", "--client",
                     TAVO_TESTGAME_PATH, "--client-dir", folder + "/client"},
                    env))
        return s;
    const std::string launched = hall.LineStarting("launched 1001", 10000);
    const auto at = launched.find("pid=");
    if (at == std::string::npos) return s;
    const int pid = std::atoi(launched.c_str() + at + 4);
    // The client's log, watched as it grows: each phase's line is timed when it appears.
    std::string log;
    int phase = 0;
    const double deadline = start + 20;
    while (phase < 5 && Now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/client")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Game", 0) == 0 && name.size() > 4 &&
                name.substr(name.size() - 4) == ".log")
                log = ReadAll(entry.path().string());
        }
        while (phase < 5 && log.find(kPhaseLines[phase]) != std::string::npos)
            s.phases[phase++] = Now() - start;
        if (phase < 5) usleep(500);
    }
    s.ok = phase == 5;
    s.residentMb = ResidentMb(pid);
    kill(pid, SIGTERM);
    hall.Stop();
    return s;
}

// The display, the local server and the web pages, started once for all repetitions.
struct Tools {
    Tools() {
        const std::string tables = std::string(TAVO_SOURCE_DIR) + "/tools/common/demo-tables.ini";
        if (server.Start({TAVO_DEVSERVER_PATH, "--tables", tables})) serverPort = server.Port();
        if (web.Start({TAVO_WEB_PATH})) webPort = web.Port();
    }
    Display display;
    Child server, web;
    int serverPort = 0, webPort = 0;
};

void ClientStartToEntered(benchmark::State& state) {
    static Tools tools;
    const std::string folder = BuildPath("bench-framework");
    if (!tools.serverPort || !tools.webPort) {
        state.SkipWithError("the local server or web pages did not start");
        return;
    }
    Start last;
    for (auto _ : state) {
        last = RunOnce(tools.serverPort, tools.webPort, folder);
        if (!last.ok) {
            state.SkipWithError("the client did not enter (see bench-framework/client)");
            return;
        }
        state.SetIterationTime(last.phases[4]);
    }
    state.counters["started_ms"] = last.phases[0] * 1000;
    state.counters["connected_ms"] = last.phases[1] * 1000;
    state.counters["version_ms"] = last.phases[2] * 1000;
    state.counters["frame_ms"] = last.phases[3] * 1000;
    state.counters["entered_ms"] = last.phases[4] * 1000;
    state.counters["resident_MB"] = last.residentMb;
    state.counters["bound_entered_ms"] = kEnterBoundSeconds * 1000;
    state.counters["bound_resident_MB"] = kResidentBoundMb;
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    std::filesystem::remove_all(folder);
}

BENCHMARK(ClientStartToEntered)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

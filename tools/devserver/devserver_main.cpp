// tavo-devserver: the local game server. Listens on loopback, prints the port, and serves
// clients until it is told to stop (SIGINT or SIGTERM).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/devserver/core/DevServer.h"

namespace {

const char* kUsage =
    "usage: tavo-devserver [options]\n"
    "The local game server on 127.0.0.1. Prints \"tavo-devserver listening on 127.0.0.1:PORT\"\n"
    "once it accepts clients, and runs until SIGINT or SIGTERM.\n"
    "  --port N            port to listen on (default 0: chosen at run time)\n"
    "  --no-cipher         send messages without the cipher layer (default: AES-128)\n"
    "  --compress          compress messages (zlib)\n"
    "  --greeting-timeout MS  how long a new client may take to greet (default 10000)\n"
    "  --idle-timeout MS   close a connection with no traffic for MS ms (default 300000, 0: "
    "never)\n"
    "  --stall-timeout MS  close a connection whose message or unread replies make no progress\n"
    "                      for MS ms (default 30000)\n"
    "  --max-connection-bytes N  bytes one connection may hold (default 32 MiB)\n"
    "  --max-total-bytes N       bytes all connections may hold (default 256 MiB)\n"
    "  --fault NAME[:ARG]  misbehave on every response (see below)\n"
    "  --fault-count N     only on the next N responses (default: all)\n"
    "  --verbose           one line per message and connection on standard error\n"
    "Connections closed for a fault of the client are logged on standard error with the reason.\n"
    "  --help              this text\n"
    "Faults: drop (the first frame is not sent), delay:MS (the response goes out MS ms late),\n"
    "flip (a bit of the first frame is flipped), badlength (the first frame's length field is\n"
    "out of range), truncated (the cipher layer header is cut short), closemid (half a frame,\n"
    "then the connection closes), nogreet (new connections are accepted and never served),\n"
    "twice (every response is sent twice), late (a response is held back and sent just\n"
    "before the next one).\n"
    "Control messages (request ids; each is answered with result 10):\n"
    "  990001 set fault   body: int32 kind, int32 arg, int32 count (0: all)\n"
    "  990002 push        body: int32 id, int32 count, int32 size; pushes after the answer\n"
    "  990003 close       the server closes the connection (no answer)\n"
    "  990004 push, reply body as 990002; pushes before the answer\n";

int Usage(const char* error) {
    std::fprintf(stderr, "tavo-devserver: %s\n%s", error, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CDevServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(a, "--port") && hasValue) {
            options.port = std::atoi(argv[++i]);
        } else if (!std::strcmp(a, "--no-cipher")) {
            options.cipherFlags = 0;
        } else if (!std::strcmp(a, "--compress")) {
            options.compressionFlags = CODEC_ZLIB;
        } else if (!std::strcmp(a, "--greeting-timeout") && hasValue) {
            options.greetingTimeoutMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(a, "--idle-timeout") && hasValue) {
            options.idleTimeoutMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(a, "--stall-timeout") && hasValue) {
            options.stallTimeoutMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(a, "--max-connection-bytes") && hasValue) {
            options.maxConnectionBytes =
                static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(a, "--max-total-bytes") && hasValue) {
            options.maxTotalBytes = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(a, "--fault") && hasValue) {
            const int count = options.fault.count;
            if (!ParseDevFault(argv[++i], &options.fault)) return Usage("unknown fault");
            options.fault.count = count;
        } else if (!std::strcmp(a, "--fault-count") && hasValue) {
            options.fault.count = std::atoi(argv[++i]);
        } else if (!std::strcmp(a, "--verbose")) {
            options.verbose = true;
        } else {
            return Usage("unknown option or missing value");
        }
    }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    CEchoHandler handler;
    CDevServer server(&handler);
    if (!server.Start(options)) {
        std::fprintf(stderr, "tavo-devserver: cannot listen on port %d\n", options.port);
        return 1;
    }
    std::printf("tavo-devserver listening on 127.0.0.1:%d\n", server.GetPort());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    server.Stop();
    WSACleanup();
    return 0;
}

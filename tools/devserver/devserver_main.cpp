// tavo-devserver: the local game server. Listens on loopback, prints the port, and serves
// clients until it is told to stop (SIGINT or SIGTERM). With a table file it serves the
// platform protocol and takes text commands on its standard input; without one it answers
// every request with the request's own data (the transport's test mode).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "tools/common/ToolText.h"
#include "tools/devserver/core/DevServer.h"
#include "tools/devserver/mahjonghost/MahjongHost.h"
#include "tools/devserver/protocol/PlatformProtocol.h"

namespace {

// Printed by --help, ahead of kMahjongUsage, and by Usage after an error. The defaults named here
// are typed in by hand and repeat those in CDevServer::Options and main, so a changed default has
// to be changed in this text too.
const char* kUsage =
    "usage: tavo-devserver [options]\n"
    "The local game server on 127.0.0.1. Prints \"tavo-devserver listening on 127.0.0.1:PORT\"\n"
    "once it accepts clients, and runs until SIGINT or SIGTERM.\n"
    "  --tables FILE       serve the platform protocol and the mahjong tables for the room,\n"
    "                      tables and people of this table file (docs/tools.md); without it\n"
    "                      every request is answered with its own data\n"
    "  --version M.N       the version answered to the version check (default 3.0)\n"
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
    "  --max-connections N connections held at once (default 4096); one more is closed at\n"
    "                      once, with a log line\n"
    "  --fault NAME[:ARG]  misbehave on every response (see below)\n"
    "  --fault-count N     only on the next N responses (default: all)\n"
    "  --verbose           one line per message and connection on standard error\n"
    "  --help              this text\n"
    "Connections closed for a fault of the client are logged on standard error with the reason.\n"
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
    "  990004 push, reply body as 990002; pushes before the answer\n"
    "  990100 command      body: the text of one command below (with --tables); the answer\n"
    "                      comes back as the reply's text, result 10 or 1010\n"
    "Commands (with --tables), one per line on standard input, each answered with one line\n"
    "\"ok...\" or \"error ...\" (a line with a zero byte is refused):\n"
    "  fault ID refuse CODE [N]   the next N requests of id ID (default 1, 0: all) are\n"
    "                             answered with result CODE and have no effect\n"
    "  fault ID delay MS [N]      their replies go out MS milliseconds late\n"
    "  fault ID drop [N]          their replies are never sent\n"
    "  fault ID close [N]         the server closes the connection instead of answering\n"
    "  fault ID none              no more fault for ID\n"
    "  version M.N                the version answered from now on\n"
    "  clock HHMM|now             the time of day the open hours are checked against\n"
    "  disconnect USER            closes the connection of a user\n"
    "  pass-user USER             GN_PASS_USER_TO_HALL to that user\n"
    "  status TABLE               the table: hand, rounds, seats (+ started, - away from the\n"
    "                             table, ~ lost in a running hand), lookers\n"
    "  hand TABLE start           a hand runs (as when every player asked to start)\n"
    "  hand TABLE end [CHAIR:SCORE[:SILVER]]...  the hand ends: a mahjong table's as a drawn\n"
    "                             hand (its result, the changes given as its settlement), then\n"
    "                             the scores and the limits\n"
    "  notify TABLE session-end | scores | message TEXT | silver USER | score-low USER |\n"
    "         score-high USER | total-rounds USER LIMIT | table-rounds LIMIT |\n"
    "         hours [HHMM-HHMM]... | raw ID [HEX]\n"
    "                             a notification to everyone at the table\n"
    "  random-table TABLE NEW     the table's players move to table NEW (GN_RANDOM_TABLE)\n"
    "  game-fault FAULT [TABLE]   a fault of the mahjong tables (forms under --game-fault)\n"
    "  settlement TABLE N         the N-th settled hand of a mahjong table: ok winner W from F\n"
    "                             score S0 S1 S2 S3 silver M0 M1 M2 M3\n";

// Hands back 2 so that main can return the result of the call directly: a bad command line ends
// the program with 2, while a table file that does not load or a port that cannot be listened on
// ends it with 1.
int Usage(const char* error) {
    std::fprintf(stderr, "tavo-devserver: %s\n%s", error, kUsage);
    return 2;
}

}  // namespace

// Runs the commands of standard input until it ends; each answer is one line of output.
void ReadCommands(std::shared_ptr<CPlatformProtocol> protocol) {
    // The line end joins the text before the write, so an answer goes out in one call. The flush
    // is needed because standard output is buffered in blocks when it is a pipe: a program waiting
    // there for its answer would not see it yet.
    auto answer = [](const std::string& text) {
        std::fputs((text + "\n").c_str(), stdout);
        std::fflush(stdout);
    };
    // Blocks in the reading loop until input ends. A refused line is answered with the text the
    // reader hands over, just as a command is with its result, so the sender can match answers to
    // lines by their order.
    ToolReadLines([&](const std::string& line) { answer(protocol->Command(line)); },
                  [&](const char* refused) { answer(refused); });
}

// Lets the mahjong tables run what falls due (robots, the server's own moves) between requests.
void Tick(std::shared_ptr<CPlatformProtocol> protocol, volatile LONG* stop) {
    // Comparing with 0 and storing 0 changes nothing, so this is an atomic read of the flag that
    // main sets to 1 once a signal has come.
    while (InterlockedCompareExchange(stop, 0, 0) == 0) {
        // Runs on the ticker thread while the dispatch thread may be in the handler's OnRequest
        // and the command reader in Command, so what these three reach in the protocol object is
        // shared between threads.
        protocol->Tick();
        // The pause sets how late a due move can run, about 50 ms on top of the time a tick takes,
        // and also how long main's join may have to wait.
        Sleep(50);
    }
}

// Reads the options, blocks the signals, builds the handler, starts the server and then its helper
// threads, and sleeps until a signal comes. The order matters at both ends: the handler is
// complete before the first client can connect, and the ticker has ended before the server stops.
int main(int argc, char** argv) {
    CDevServer::Options options;
    MahjongOptions game;
    std::vector<GameFault> gameFaults;
    // Noted here because ParseMahjongOption leaves just a number in game.seed, and 0 is a seed a
    // user may ask for, so the value cannot tell whether one was given.
    bool seeded = false;
    const char* tablePath = nullptr;
    int major = 3, minor = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that needs a value but stands last fails its test below and ends in the final
        // else, which is why the message there names both causes.
        const bool hasValue = i + 1 < argc;
        std::string error;
        if (!std::strcmp(a, "--seed")) seeded = true;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            std::fputs(kMahjongUsage, stdout);
            return 0;
        } else if (ParseMahjongOption(argc, argv, &i, &game, &gameFaults, &error)) {
            // A true result says that the option belongs to the mahjong tables, not that its value
            // was good; a bad value shows in error. The parser has already moved i onto a value it
            // used, so the loop goes on with the next option.
            if (!error.empty()) return Usage(error.c_str());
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
        } else if (!std::strcmp(a, "--max-connections") && hasValue) {
            options.maxConnections = std::atoi(argv[++i]);
            if (options.maxConnections < 1) return Usage("--max-connections takes N >= 1");
        } else if (!std::strcmp(a, "--fault") && hasValue) {
            // The count is kept across the parse, which is handed the whole setting, so the two
            // options work in either order: --fault-count 3 --fault drop and --fault drop
            // --fault-count 3 both end with a count of 3.
            const int count = options.fault.count;
            if (!ParseDevFault(argv[++i], &options.fault)) return Usage("unknown fault");
            options.fault.count = count;
        } else if (!std::strcmp(a, "--fault-count") && hasValue) {
            options.fault.count = std::atoi(argv[++i]);
        } else if (!std::strcmp(a, "--tables") && hasValue) {
            tablePath = argv[++i];
        } else if (!std::strcmp(a, "--version") && hasValue) {
            // Both numbers must be there: 3.1 gives two conversions and passes, 3 gives one and is
            // refused.
            if (std::sscanf(argv[++i], "%d.%d", &major, &minor) != 2) {
                return Usage("--version takes MAJOR.MINOR");
            }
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
    // Must come before the first thread is made, since new threads inherit this mask. With the
    // signals blocked everywhere they stay pending until sigwait below takes them; a thread that
    // had them unblocked would let the default action end the process without the orderly stop.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    CEchoHandler echo;
    TableFile tables;
    // Shared with the command reader, which may still be reading when the server stops.
    std::shared_ptr<CPlatformProtocol> protocol;
    CSystemGameClock clock;
    std::unique_ptr<CMahjongHost> mahjong;
    if (tablePath) {
        std::string error;
        if (!tables.Load(tablePath, &error)) {
            std::fprintf(stderr, "tavo-devserver: %s: %s\n", tablePath, error.c_str());
            return 1;
        }
        protocol = std::make_shared<CPlatformProtocol>(tables);
        protocol->SetVersion(major, minor);
        protocol->SetVerbose(options.verbose);
        // Mixing in the process id gives two servers started within the same second different
        // seeds.
        if (!seeded) game.seed = static_cast<std::uint32_t>(std::time(nullptr)) ^ getpid();
        // The seed goes into the log so that a hand can be dealt again (--seed).
        std::fprintf(stderr, "devserver: mahjong deals with the seed %u\n", game.seed);
        mahjong = std::make_unique<CMahjongHost>(tables, game, clock);
        // The faults were collected while parsing because the host they belong to is made only
        // now, after the table file has loaded.
        for (const GameFault& fault : gameFaults)
            mahjong->AddFault(fault);
        protocol->SetGame(mahjong.get());
    }
    // The cast gives the conditional a common type, as the two handler classes are otherwise
    // unrelated pointers. The server is declared after both handlers and so is destroyed before
    // them.
    IRequestHandler* handler = protocol ? static_cast<IRequestHandler*>(protocol.get()) : &echo;
    CDevServer server(handler);
    // Set before Start, because a client may connect and send a request as soon as the server
    // listens.
    if (protocol) protocol->SetServer(&server);
    if (!server.Start(options)) {
        std::fprintf(stderr, "tavo-devserver: cannot listen on port %d\n", options.port);
        return 1;
    }
    // Printed after Start has succeeded, so a program that reads this line can connect at once.
    // The port comes from the server and not from options, where it may still be 0. The flush gets
    // the line through a pipe.
    std::printf("tavo-devserver listening on 127.0.0.1:%d\n", server.GetPort());
    std::fflush(stdout);
    volatile LONG stopTicking = 0;
    std::thread ticker;
    if (protocol) {
        // Detached because a read of standard input may block for as long as the input stays open,
        // and joining it would hold up the stop. The thread has its own shared pointer to the
        // protocol.
        std::thread(ReadCommands, protocol).detach();
        // The thread gets the address of a local variable, which holds good because main joins it
        // before returning.
        ticker = std::thread(Tick, protocol, &stopTicking);
    }
    int signal = 0;
    sigwait(&stop, &signal);
    // The ticker is told to end and joined before the server stops, so no tick runs during or
    // after Stop.
    InterlockedExchange(&stopTicking, 1);
    // Without a table file no ticker was started and there is nothing to join. A started one must
    // be joined, since destroying a joinable std::thread terminates the program.
    if (ticker.joinable()) ticker.join();
    server.Stop();
    WSACleanup();
    return 0;
}

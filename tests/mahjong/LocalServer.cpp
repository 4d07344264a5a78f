/*
 * Runs the development server with its platform protocol inside the test process, while the test
 * scripts the game's replies and looks at what the client sent. Start builds the protocol and the
 * server and links them with the game before the server begins to listen; Stop takes them down in
 * the opposite order. A game request arrives in OnRequest, which records it, wakes a waiting
 * WaitFor and picks the reply. The record, the scripts and the start data are shared with the
 * server's callbacks, so they are touched under one lock. They survive Stop and can still be read
 * after it.
 */
#include "tests/mahjong/LocalServer.h"

#include <map>
#include <mutex>

#include "platform/win/sync.h"
#include "tests/platform/test_limit.h"

#include "mahjong/wire/MahjongWire.h"
#include "tools/devserver/core/DevServer.h"
#include "tools/devserver/protocol/DevGame.h"
#include "tools/devserver/protocol/PlatformProtocol.h"

namespace mj_test {

class LocalServer::Game : public IDevGame {
public:
    struct Script {
        int result;
        Bytes body;
        int count;
    };

    // Ids up to 220000 are neither recorded nor answered here, so scripts for them have no effect
    // and WaitFor for one can only time out.
    bool OnRequest(IDevTableHost&, int connectionId, int requestId, const CWireReader& body,
                   DevReply* reply) override {
        // The platform's own requests go to the platform protocol.
        if (requestId <= 220000) return false;
        std::lock_guard lock(lock_);
        requests.push_back(ReceivedRequest{connectionId, requestId,
                                           Bytes(body.Data(), body.Data() + body.Length())});
        SetEvent(arrived);
        auto found = scripts.find(requestId);
        if (found != scripts.end() && !found->second.empty()) {
            Script& script = found->second.front();
            reply->result = script.result;
            reply->data.assign(script.body.begin(), script.body.end());
            // Scripts of an id are used in the order they were added: after one with count 2, the
            // third request gets the next. One with count 0 is not used up, so scripts added
            // behind it are not reached. The erase comes last because script refers into the
            // vector.
            if (script.count > 0 && --script.count == 0) found->second.erase(found->second.begin());
            return true;
        }
        reply->result = GRC_OK;
        reply->data.assign(48, 0);
        return true;
    }
    std::vector<unsigned char> EnterReply(IDevTableHost&, DevTable&, const DevPerson&) override {
        std::lock_guard lock(lock_);
        return record;
    }
    bool ResyncReply(IDevTableHost&, DevTable&, const DevPerson&,
                     std::vector<unsigned char>* out) override {
        std::lock_guard lock(lock_);
        *out = record;
        // An empty record means that there is nothing to resync, which false reports.
        return !record.empty();
    }
    std::vector<unsigned char> RandomTableStartData(IDevTableHost&, DevTable&) override {
        std::lock_guard lock(lock_);
        return randomTableStart;
    }

    std::mutex lock_;
    // A manual-reset event: it stays set until WaitFor clears it, so a request that arrives before
    // the wait starts is still noticed.
    HANDLE arrived = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::vector<ReceivedRequest> requests;
    std::map<int, std::vector<Script>> scripts;
    Bytes record;
    Bytes randomTableStart;
    TableFile tables;
    std::unique_ptr<CPlatformProtocol> protocol;
    std::unique_ptr<CDevServer> server;
};

LocalServer::LocalServer() : m_game(std::make_unique<Game>()) {}

LocalServer::~LocalServer() {
    Stop();
    // Only after Stop, because OnRequest sets this event while the server runs.
    CloseHandle(m_game->arrived);
}

bool LocalServer::Start(const std::string& tablesText) {
    std::string error;
    if (!m_game->tables.Parse(tablesText, &error)) return false;
    m_game->protocol = std::make_unique<CPlatformProtocol>(m_game->tables);
    m_game->protocol->SetGame(m_game.get());
    m_game->server = std::make_unique<CDevServer>(m_game->protocol.get());
    m_game->protocol->SetServer(m_game->server.get());
    return m_game->server->Start(CDevServer::Options{});
}

void LocalServer::Stop() {
    // The server goes first since it was given a plain pointer to the protocol. A second call,
    // such as the destructor's after an explicit Stop, finds nothing left to do.
    if (m_game->server) m_game->server->Stop();
    m_game->server.reset();
    m_game->protocol.reset();
}

int LocalServer::Port() const {
    return m_game->server ? m_game->server->GetPort() : 0;
}

std::string LocalServer::Command(const std::string& line) {
    return m_game->protocol ? m_game->protocol->Command(line) : "error: not started";
}

void LocalServer::Answer(int id, int result, const Bytes& body, int count) {
    std::lock_guard lock(m_game->lock_);
    m_game->scripts[id].push_back(Game::Script{result, body, count});
}

void LocalServer::SetGameRecord(const Bytes& record) {
    std::lock_guard lock(m_game->lock_);
    m_game->record = record;
}

void LocalServer::SetRandomTableStart(const Bytes& start) {
    std::lock_guard lock(m_game->lock_);
    m_game->randomTableStart = start;
}

std::vector<ReceivedRequest> LocalServer::Requests() {
    // The caller gets a copy, so it can go through the list without the lock while more requests
    // arrive.
    std::lock_guard lock(m_game->lock_);
    return m_game->requests;
}

std::vector<LocalServer::Bytes> LocalServer::Bodies(int id) {
    std::vector<Bytes> bodies;
    for (const ReceivedRequest& r : Requests())
        if (r.id == id) bodies.push_back(r.body);
    return bodies;
}

bool LocalServer::WaitFor(int id, std::size_t count, int timeoutMs) {
    timeoutMs = WithinTestLimit(timeoutMs);
    const DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard lock(m_game->lock_);
            std::size_t n = 0;
            for (const ReceivedRequest& r : m_game->requests)
                n += r.id == id ? 1 : 0;
            if (n >= count) return true;
            // Cleared under the lock, right after counting. A request that comes later sets the
            // event again and ends the wait; cleared outside the lock, that signal could be lost.
            ResetEvent(m_game->arrived);
        }
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const DWORD waited = GetTickCount() - start;
        if (waited >= static_cast<DWORD>(timeoutMs)) return false;
        WaitForSingleObject(m_game->arrived, static_cast<DWORD>(timeoutMs) - waited);
    }
}

void LocalServer::ClearRequests() {
    std::lock_guard lock(m_game->lock_);
    m_game->requests.clear();
}

}  // namespace mj_test

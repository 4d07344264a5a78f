// The game server in the test's process: the local server's transport and platform protocol
// (tools/devserver) on a loopback port, with a game module that records every mahjong request
// and answers as the test scripts it. Kept apart from the window layer's headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mj_test {

// One request the local server received.
struct ReceivedRequest {
    int connection = 0;
    int id = 0;
    std::vector<std::uint8_t> body;
};

class LocalServer {
public:
    using Bytes = std::vector<std::uint8_t>;
    LocalServer();
    ~LocalServer();

    bool Start(const std::string& tablesText);
    void Stop();
    int Port() const;
    // A text command of the local server ("fault ...", "hand 0 start"...).
    std::string Command(const std::string& line);

    // The answer to the next `count` requests of an id (0: all later ones): the result code and
    // reply body. Ids without an answer get GRC_OK with 48 zero bytes.
    void Answer(int id, int result, const Bytes& body = {}, int count = 0);
    // The enter reply while the table's hand runs, and the resync reply.
    void SetGameRecord(const Bytes& record);
    // The start data that follows the players of the random-table notification (none at first).
    void SetRandomTableStart(const Bytes& start);
    std::vector<ReceivedRequest> Requests();
    // The bodies of the requests of an id received so far.
    std::vector<Bytes> Bodies(int id);
    // Waits until `count` requests of the id have arrived (a request sent without waiting is
    // still on its way when the send returns); false after the generous bound.
    bool WaitFor(int id, std::size_t count = 1, int timeoutMs = 60000);
    void ClearRequests();

private:
    class Game;
    std::unique_ptr<Game> m_game;
};

}  // namespace mj_test

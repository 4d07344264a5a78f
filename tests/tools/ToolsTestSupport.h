// Helpers of the tools' tests: a scripted client of the platform protocol written with the
// network library, a box of the notifications the test thread receives, sorted by connection,
// and temporary folders.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/wire/WireRecords.h"
#include "net/PacketSocket.h"
#include "tests/net/NetTestSupport.h"

using Bytes = std::vector<unsigned char>;

constexpr int kWaitMs = 10000;

Bytes BytesOf(const CWireWriter& w);
// A UTF-8 text written as a u8 literal (the tests' plain literals are GBK, the table file is
// UTF-8).
std::string Utf8(const char8_t* text);

// A client connection that sends requests the way the client's connection does.
class ScriptedClient {
public:
    // Connects and greets; IsOpen tells whether it worked.
    explicit ScriptedClient(int port);
    ~ScriptedClient();
    bool IsOpen() const { return m_socket != nullptr; }
    int Id() const { return m_socket ? m_socket->GetId() : 0; }
    CPacketSocket& Socket() { return *m_socket; }

    // A waited request; false on a failed or timed-out transaction. *result is the result
    // code, *reply the reply's body.
    bool Ask(int id, const Bytes& body, int* result, Bytes* reply = nullptr,
             int timeoutMs = kWaitMs, int* timedOut = nullptr);
    // A request whose sender does not wait.
    bool Tell(int id, const Bytes& body);
    // GR_ENTER_GAME for a user at table/chair; the result code (0 when the request failed).
    int Enter(int userId, int tableNo, int chair, bool looker = false, int gameId = 1,
              int roomId = 101, int extraBytes = 0, Bytes* reply = nullptr);
    // The text command through the control request; its answer.
    std::string Command(const std::string& text);

    int userId = 0;
    int tableNo = 0;
    int chair = 0;

private:
    std::unique_ptr<CPacketSocket> m_socket;
};

// Bodies of the framework's requests for a client that entered.
Bytes TableRequest(const ScriptedClient& c);
Bytes ChatRequest(const ScriptedClient& c, const char* text);
Bytes CallRequest(const ScriptedClient& c, int targetUser, int targetChair);
Bytes LeaveRequest(const ScriptedClient& c, int leaverId, int leaverChair);

// The notifications that reach the test thread, kept per connection until a test takes them.
class PacketBox {
public:
    // The next notification of that connection, waiting up to timeoutMs; false when none came.
    bool Next(int connectionId, Packet* out, int timeoutMs = kWaitMs);
    // Skips notifications of that connection until one of id arrives.
    bool WaitFor(int connectionId, int id, Packet* out = nullptr, int timeoutMs = kWaitMs);
    void Clear();

private:
    std::deque<Packet> m_kept;
};

// A folder under the build tree's test home, emptied first; removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadWholeFile(const std::string& diskPath);

// Reads a pipe until a line holds `text`, keeping what follows that line in *pending; false at
// its end or when nothing came for 60 s. The lines read go to *seen, when given.
bool ReadUntil(int fd, const std::string& text, std::string* pending, std::string* seen = nullptr);

// The packet connection's receive path: bytes as they come from the socket, cut into frames,
// checked, reassembled into messages and responses, taken through the cipher and compression
// layers and delivered. The socket is replaced by the input, read in pieces of a size the first
// input byte chooses; that byte also chooses whether a greeting comes first and whether a
// response is awaited.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "net/PacketCodec.h"
#include "net/PacketSocket.h"

namespace {

const unsigned char kKey[16] = {0x9e, 0x4c, 0x21, 0xb7, 0xd0, 0x5a, 0x3f, 0x86,
                                0xc1, 0xe7, 0x04, 0x2b, 0x9d, 0x6a, 0x58, 0xf3};

// A connection whose socket is the input.
class InputConnection : public CPacketSocket {
public:
    InputConnection(const std::uint8_t* data, std::size_t size, int piece)
        : CPacketSocket(kKey, 128, CODEC_AES, 0, 1, MAX_CHUNK_SIZE),
          m_data(data),
          m_size(size),
          m_piece(piece) {}
    int Recv(SOCKET, void* buffer, int length, const char*, int*) override {
        if (m_at >= m_size) {
            WSASetLastError(WSAEWOULDBLOCK);
            return SOCKET_ERROR;
        }
        const std::size_t n = std::min(
            {static_cast<std::size_t>(length), static_cast<std::size_t>(m_piece), m_size - m_at});
        std::memcpy(buffer, m_data + m_at, n);
        m_at += n;
        return static_cast<int>(n);
    }
    bool InputLeft() const { return m_at < m_size; }
    void Greeted() { ExpectGreeting(nullptr, 0); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    int m_piece;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    // Pieces of 1 to 64 bytes, or whole 4096-byte blocks.
    const int piece = (choice >> 2) == 63 ? 4096 : 1 + (choice >> 2);
    InputConnection connection(data + 1, size - 1, piece);
    connection.AddPeer("", 0);
    CString key;
    PeerRecord* peer = connection.GetFirstPeer(key);
    // Messages 1 to 3 were sent; the response to 2 is awaited.
    peer->nextMessageId = 3;
    if (choice & 1) connection.ExpectResponse(2, peer);
    if (choice & 2) connection.Greeted();
    // A failed event does not end the connection: the next one reads on, as the worker does.
    while (connection.InputLeft())
        connection.OnReceive();
    connection.Close();
    return 0;
}

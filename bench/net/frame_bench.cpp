// The frame path (serialise, cipher layer, chunks, frames with CRC-32, and back) and the CRC-32
// alone, each raced against a bound in the same run: zlib's crc32, and OpenSSL's AES-128-ECB
// plus zlib's crc32 doing the same cipher and checksum work on the same bytes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "net/Aes.h"
#include "net/Crc32.h"
#include "net/PacketCodec.h"
#include "net/PacketFormat.h"

namespace {

constexpr int kMessageSize = 4000;
const unsigned char kKey[16] = {0x9e, 0x4c, 0x21, 0xb7, 0xd0, 0x5a, 0x3f, 0x86,
                                0xc1, 0xe7, 0x04, 0x2b, 0x9d, 0x6a, 0x58, 0xf3};

std::vector<unsigned char> Data(std::size_t n) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 131 + (i >> 7));
    return v;
}

void Crc32Ours(benchmark::State& state) {
    const auto data = Data(kMessageSize);
    CCrc32 crc;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.Compute(data.data(), kMessageSize));
    state.SetBytesProcessed(state.iterations() * kMessageSize);
}

void Crc32Zlib(benchmark::State& state) {
    const auto data = Data(kMessageSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), kMessageSize));
    state.SetBytesProcessed(state.iterations() * kMessageSize);
}

// One message out and back in: what Transact does before writing and what the receiving side
// does with the frames (length check, CRC, items, layers, records).
void FramePath(benchmark::State& state, bool hardware) {
    const bool previous = aes_detail::SetHardwareAllowed(hardware);
    auto body = Data(kMessageSize);
    PacketMessage msg{};
    msg.header.id = 201001;
    msg.length = kMessageSize;
    msg.data = body.data();
    CByteBuffer serialised, items, frame, assembled;
    for (auto _ : state) {
        SerializeMessage(msg, serialised);
        CPacketCodec codec(kKey, 128, CODEC_AES, 0);
        codec.Process(serialised, 1);
        SplitIntoChunks(serialised, items, MAX_CHUNK_SIZE);
        assembled.Clear();
        unsigned char envelope[24] = {};
        assembled.Append(envelope, 24);
        PartHeader h{};
        h.type = PART_MESSAGE;
        h.messageId = 1;
        std::uint32_t offset = 0;
        while (items.GetSize() - offset > 4) {
            const std::int32_t n = LoadLe32(items.GetAt(offset));
            ++h.partIndex;
            BuildFrame(items.GetAt(offset + 4), n, h, TRUE, frame);
            offset += 4 + static_cast<std::uint32_t>(n);
            const std::int32_t length = LoadLe32(frame.GetAt(0));
            if (!IsValidFrameLength(length, MAX_CHUNK_SIZE) ||
                !CheckFrameCrc(frame.GetAt(0), length)) {
                state.SkipWithError("frame refused");
                break;
            }
            assembled.Append(frame.GetAt(4 + PART_HEADER_SIZE), static_cast<std::uint32_t>(n + 4));
        }
        PacketEnvelope* env = nullptr;
        PacketMessage* out = nullptr;
        if (!DecodeMessage(assembled.GetAt(0), static_cast<int>(assembled.GetSize()), &env, &out,
                           kKey, 128, 0, 0, MAX_CHUNK_SIZE)) {
            state.SkipWithError("decode failed");
            break;
        }
        FreeMessageData(out);
        delete out;
        delete env;
    }
    state.SetBytesProcessed(state.iterations() * kMessageSize);
    aes_detail::SetHardwareAllowed(previous);
}

void FramePathFast(benchmark::State& state) {
    FramePath(state, true);
}

void FramePathTables(benchmark::State& state) {
    FramePath(state, false);
}

// The bound: the same cipher and CRC work with OpenSSL and zlib (encipher, CRC on the way out,
// CRC and decipher on the way in) over the 4064 bytes the cipher layer produces.
void OpenSslZlibPair(benchmark::State& state) {
    const std::size_t n = 4064;
    auto data = Data(n);
    std::vector<unsigned char> cipherText(n + 16), plain(n + 16);
    EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(enc, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
    EVP_DecryptInit_ex(dec, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
    EVP_CIPHER_CTX_set_padding(enc, 0);
    EVP_CIPHER_CTX_set_padding(dec, 0);
    for (auto _ : state) {
        int len = 0;
        EVP_EncryptUpdate(enc, cipherText.data(), &len, data.data(), static_cast<int>(n));
        benchmark::DoNotOptimize(crc32(0, cipherText.data(), static_cast<uInt>(n)));
        benchmark::DoNotOptimize(crc32(0, cipherText.data(), static_cast<uInt>(n)));
        EVP_DecryptUpdate(dec, plain.data(), &len, cipherText.data(), static_cast<int>(n));
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * kMessageSize);
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
}

// The bounds run first, so that each of ours can carry its ratio as a counter.
BENCHMARK(Crc32Zlib);
BENCHMARK(OpenSslZlibPair);
BENCHMARK(Crc32Ours);
BENCHMARK(FramePathFast);
BENCHMARK(FramePathTables);

// Prints the usual table, in which each of ours carries "ratio" (its throughput over its
// bound's: the bound's time over ours) and "goal", then one line per ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown = runs;
        for (auto& run : shown) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            // Processor time: on a shared machine wall time also counts other processes' work.
            seconds_[name] = run.GetAdjustedCPUTime();
            for (const auto& goal : kGoals) {
                if (name != goal.ours) continue;
                const double ratio = Ratio(goal);
                if (ratio <= 0) continue;
                run.counters["ratio"] = benchmark::Counter(ratio);
                run.counters["goal"] = benchmark::Counter(goal.goal);
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        // The table's last colour code ends here, so that every ratio line starts clean.
        out << "\n";
        char line[200];
        for (const auto& goal : kGoals) {
            const double ratio = Ratio(goal);
            if (ratio <= 0) continue;
            if (goal.goal <= 0) {
                std::snprintf(line, sizeof line, "ratio %s against %s: %.2fx (fallback, no goal)\n",
                              goal.ours, goal.bound, ratio);
            } else {
                std::snprintf(line, sizeof line, "ratio %s against %s: %.2fx (goal >= %.1fx)%s\n",
                              goal.ours, goal.bound, ratio, goal.goal,
                              ratio >= goal.goal ? "" : "  MISSED");
            }
            out << line;
        }
        out.flush();
    }

private:
    struct Goal {
        const char* ours;
        const char* bound;
        double goal;
    };
    // The table AES path has no goal of its own: it is the fallback without AES instructions.
    static constexpr Goal kGoals[] = {
        {"Crc32Ours", "Crc32Zlib", 4.0},
        {"FramePathFast", "OpenSslZlibPair", 1.0},
        {"FramePathTables", "OpenSslZlibPair", 0.0},
    };
    double Ratio(const Goal& goal) const {
        auto a = seconds_.find(goal.ours), b = seconds_.find(goal.bound);
        if (a == seconds_.end() || b == seconds_.end() || a->second <= 0) return 0;
        return b->second / a->second;
    }
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

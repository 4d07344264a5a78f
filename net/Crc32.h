// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// complement), as carried in every frame of the packet connection.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

// Posted to the progress window's parent when a background CRC is done:
// wParam = the worker's thread handle, lParam = the CRC.
constexpr UINT WM_CRC_DONE = 0xADB1;

class CCrc32 {
public:
    CCrc32();

    // Runs the CRC register *crc over n bytes (no initial value, no final complement).
    void Update(const unsigned char* data, int n, std::uint32_t* crc) const;

    // The CRC-32 of n bytes; 0 for no data. With a progress window the CRC runs on a new
    // thread that reports its progress to the window and the result to the window's parent
    // (WM_CRC_DONE); the call then returns the thread's handle at once.
    std::uint32_t Compute(const unsigned char* data, std::uint32_t n, HWND progress = nullptr);

    // The 256-entry table of the byte-wise algorithm.
    const std::uint32_t* Table() const { return m_table; }

private:
    const std::uint32_t* m_table;
};

namespace crc32_detail {
// The plain byte-wise loop over the table; every faster path must give the same register.
std::uint32_t UpdateBytewise(std::uint32_t crc, const unsigned char* data, std::size_t n);
// The fastest path this processor has (512-bit carry-less multiply, else 128-bit, else slicing).
std::uint32_t UpdateFast(std::uint32_t crc, const unsigned char* data, std::size_t n);
// The 128-bit carry-less multiply path (slicing without it).
std::uint32_t UpdateClmul(std::uint32_t crc, const unsigned char* data, std::size_t n);
// The 512-bit carry-less multiply path for 256 bytes and more (UpdateClmul without it).
std::uint32_t UpdateWide(std::uint32_t crc, const unsigned char* data, std::size_t n);
// Slicing by eight, the path for processors without carry-less multiply.
std::uint32_t UpdateSliced(std::uint32_t crc, const unsigned char* data, std::size_t n);
// Whether the carry-less multiply paths can run on this processor.
bool HasCarrylessMultiply();
bool HasWideCarrylessMultiply();
}  // namespace crc32_detail

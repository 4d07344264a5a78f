// Reads a PNG picture through the image codec library (kept apart from the window layer's
// headers, which name the same bitmap records).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imagecodec/Picture.h"

namespace mj_test {

bool ReadPicture(const std::string& path, std::uint32_t type, int* w, int* h,
                 std::vector<std::uint32_t>* px) {
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    CPicture picture;
    if (!picture.Decode(bytes.data(), static_cast<DWORD>(bytes.size()), type) || !picture.IsValid())
        return false;
    *w = static_cast<int>(picture.GetWidth());
    *h = static_cast<int>(picture.GetHeight());
    px->resize(static_cast<std::size_t>(*w) * static_cast<std::size_t>(*h));
    for (int y = 0; y < *h; ++y) {
        for (int x = 0; x < *w; ++x) {
            // The picture keeps its rows bottom-up.
            const RGBQUAD c = picture.GetPixelColor(x, *h - 1 - y, false);
            (*px)[static_cast<std::size_t>(y) * static_cast<std::size_t>(*w) +
                  static_cast<std::size_t>(x)] =
                std::uint32_t(c.rgbRed) << 16 | std::uint32_t(c.rgbGreen) << 8 | c.rgbBlue;
        }
    }
    return true;
}

bool ReadPng(const std::string& path, int* w, int* h, std::vector<std::uint32_t>* px) {
    return ReadPicture(path, PICTURE_FORMAT_PNG, w, h, px);
}

bool ReadJpeg(const std::string& path, int* w, int* h, std::vector<std::uint32_t>* px) {
    return ReadPicture(path, PICTURE_FORMAT_JPG, w, h, px);
}

}  // namespace mj_test

// The screenshot writer: reads the screen through the desktop window's device context, packs
// its pixels as RGB and compresses them with libjpeg.
#include "mahjong/scene/JpegFile.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "net/FileLog.h"
#include "platform/win/files.h"

namespace {

// libjpeg's standard error handler ends the process; this one returns to the writer.
struct ErrorManager {
    // This must stay the first member: libjpeg only knows the jpeg_error_mgr pointer, and
    // OnJpegError casts it back to ErrorManager, which works because both share one address.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Logs libjpeg's formatted message, then jumps back to the setjmp in Compress. libjpeg does not
// expect error_exit to return, so the jump must stay the last step.
void OnJpegError(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    FileLogPrintf("JpegFile: %s", text);
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Compresses the rows; false when libjpeg reported an error. No C++ object lives across the
// jump: the rows are prepared by the caller.
bool Compress(FILE* file, JSAMPROW* rows, int width, int height, int quality) {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    // Set before jpeg_create_compress, because that call can already raise an error. The first
    // pass yields 0; the handler's jump arrives here with 1. The zeroed info lets
    // jpeg_destroy_compress run even if creation failed.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, so that must be set first. It also sets a default quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One call takes all the rows, since the stdio destination never suspends.
    jpeg_write_scanlines(&info, rows, static_cast<JDIMENSION>(height));
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// A 5-bit level as 8 bits: 0 -> 0, 31 -> 255, else (v + 1) x 8.
std::uint8_t Level5(unsigned v) {
    if (v == 0) return 0;
    // (31 + 1) x 8 is 256, which would wrap to 0 in a byte and turn full brightness black.
    if (v == 31) return 255;
    return static_cast<std::uint8_t>((v + 1) * 8);
}

}  // namespace

int JpegFile::SaveRgbToFile(const char* path, const std::uint8_t* rgb, int width, int height,
                            int quality) {
    if (!path || !rgb || width <= 0 || height <= 0) return 0;
    FILE* file = FOpen(path, "wb");
    if (!file) {
        FileLogPrintf("JpegFile : Can't open %s", path);
        return 0;
    }
    // The input is bottom-up: row height - 1 - i of the picture is input row i.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(height));
    // With height 3, input row 0 becomes rows[2]. The pointers refer to the caller's buffer, so no
    // pixels are copied; libjpeg's row type is not const, but compression only reads the rows.
    for (int i = 0; i < height; ++i)
        rows[static_cast<std::size_t>(height - 1 - i)] =
            const_cast<JSAMPROW>(rgb + stride * static_cast<std::size_t>(i));
    const bool written = Compress(file, rows.data(), width, height, quality);
    // fclose flushes the last buffered bytes, so a full disk may only show here. It runs before
    // the check so that the file is closed on both outcomes.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        FileLogPrintf("JpegFile : Can't write %s", path);
        return 0;
    }
    return 1;
}

// Copies the screen to a memory bitmap, fetches its pixels, converts them to packed RGB and passes
// them to SaveRgbToFile. The result stays 0 if a step fails, and the GDI objects are released
// either way.
int JpegFile::SaveScreenToJpeg(const char* path, int quality) {
    HWND desktop = GetDesktopWindow();
    HDC screen = GetDC(desktop);
    if (!screen) return 0;
    const int width = GetDeviceCaps(screen, HORZRES);
    const int height = GetDeviceCaps(screen, VERTRES);
    const int depth = GetDeviceCaps(screen, BITSPIXEL);
    int result = 0;
    if (width > 0 && height > 0 && (depth == 16 || depth == 32)) {
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        if (memory && bitmap) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
            // GetDIBits requires that the bitmap not be selected into a device context.
            SelectObject(memory, old);
            // DIB rows are padded to 4 bytes: 1367 pixels at 16 bits take 2734 bytes, rounded up
            // to 2736.
            const int rowBytes = ((width * depth + 31) / 32) * 4;
            BITMAPINFO bmi{};
            bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bmi.bmiHeader.biWidth = width;
            bmi.bmiHeader.biHeight = height;  // bottom-up
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = static_cast<WORD>(depth);
            // At 16 bits BI_RGB means 5-5-5 pixels, which the shifts by 10 and 5 below rely on.
            bmi.bmiHeader.biCompression = BI_RGB;
            bmi.bmiHeader.biSizeImage = static_cast<DWORD>(rowBytes) * static_cast<DWORD>(height);
            std::vector<std::uint8_t> bits(bmi.bmiHeader.biSizeImage);
            if (GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bits.data(), &bmi,
                          DIB_RGB_COLORS) > 0) {
                std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
                std::uint8_t* out = rgb.data();
                for (int y = 0; y < height; ++y) {
                    const std::uint8_t* row = bits.data() + static_cast<std::size_t>(rowBytes) * y;
                    for (int x = 0; x < width; ++x) {
                        if (depth == 32) {
                            // A 32-bit pixel is stored blue, green, red, unused, so the bytes are
                            // taken in reverse.
                            const std::uint8_t* p = row + 4 * x;
                            *out++ = p[2];
                            *out++ = p[1];
                            *out++ = p[0];
                        } else {
                            // Joins the little-endian pair; 0x7C00 gives levels 31, 0, 0 and so
                            // pure red.
                            const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                            *out++ = Level5((v >> 10) & 31);
                            *out++ = Level5((v >> 5) & 31);
                            *out++ = Level5(v & 31);
                        }
                    }
                }
                result = SaveRgbToFile(path, rgb.data(), width, height, quality);
            }
        }
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
    }
    ReleaseDC(desktop, screen);
    return result;
}

// Numbers carry no leading zeros: 5 March gives 305 and 09:07:02 gives 90702. A null appName
// leaves the name starting with an underscore.
CString ScreenshotName(const char* appName, int userId, const SYSTEMTIME& t) {
    CString name;
    name.Format("%s_%d_%d%d_%d", appName ? appName : "", userId, t.wYear, t.wMonth * 100 + t.wDay,
                t.wHour * 10000 + t.wMinute * 100 + t.wSecond);
    return name;
}

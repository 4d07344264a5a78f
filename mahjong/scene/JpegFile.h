// The screenshot writer: the screen as a JPEG file, and the file name of a screenshot.
#pragma once

#include <cstdint>

#include "platform/ui/mfc.h"

class JpegFile {
public:
    // The whole screen (16 or 32 bits per pixel) into a JPEG file; 1 on success, 0 when the
    // screen cannot be read, has another depth, or the file cannot be written.
    static int SaveScreenToJpeg(const char* path, int quality);
    // Packed 24-bit RGB rows, bottom row first, into a JPEG file; 1 on success, 0 when the file
    // cannot be opened or written (logged, never a box: the caller reports the outcome).
    static int SaveRgbToFile(const char* path, const std::uint8_t* rgb, int width, int height,
                             int quality);
};

// "%s_%d_%d%d_%d" of a screenshot taken at that local time: the game's short name, the user id,
// the year, month x 100 + day and hour x 10000 + minute x 100 + second.
CString ScreenshotName(const char* appName, int userId, const SYSTEMTIME& time);

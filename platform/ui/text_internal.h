// Text and path helpers of the platform/ui sources: GBK, UTF-8 and UTF-32, and program paths.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace tavo::text {

// GBK (code page 936) to and from UTF-8 (the platform's conversion).
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// Code points of a GBK text, one per character.
std::u32string GbkToUtf32(std::string_view gbk);
std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view u);

// A program path (GBK, '\' or '/', matched without regard to case) as a path on disk (UTF-8).
std::string DiskPath(LPCSTR programPath);

}  // namespace tavo::text

// The library's log call, until the file logger is in place.
#pragma once

void FileLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

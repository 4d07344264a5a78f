// The process-wide daily log file: one file per day in the program's folder, named after the
// prefix and the local date ("Game20120305.log"), one time-stamped line per call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Flag bits; other bits are accepted and have no effect.
constexpr std::uint32_t FILELOG_CRLF = 0x8;      // end every line with CR LF
constexpr std::uint32_t FILELOG_FILE = 0x80000;  // write the line to the day's file
constexpr std::uint32_t FILELOG_DEFAULT_FLAGS = 0x80008;

// Opens the log: a non-null name becomes the prefix (at most 259 bytes; default "WUBLog"),
// non-zero flags replace the flags (default 0x80008). Both stay until replaced by a later call.
void FileLogInit(const char* name, std::uint32_t flags);
// Closes the log (the prefix and flags are kept). Lines written before FileLogInit or after
// FileLogTerm are dropped.
void FileLogTerm();
// Formats printf-style and writes the result as one line (FileLogWrite). Any thread may call it.
void FileLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes "yyyy/mm/dd  hh:mm:ss  text" (and CR LF with flag 0x8) to the day's file when flag
// 0x80000 is set; a file that cannot be opened drops the line. The text is GBK, as every text of
// the program; the file holds it as UTF-8, each byte of it visible and on the call's one line: a
// line break in the text (CR LF, CR or LF) is written as the two characters "\n", a tab as
// "\t", a backslash as "\\", any other control byte as "\x" and two hex digits ("\x1b"), and a
// byte or character that is no GBK character (a lead byte without its second byte) as one
// U+FFFD. Written longer than 4095 bytes, the text is cut at a whole character or escape to 4095
// bytes that end with the mark " [... N bytes cut]", N the bytes of the written text left out.
void FileLogWrite(const char* text);
// A UTF-8 text as FileLogWrite shows a text on its line, uncut: every byte visible, a line break
// as "\n", a tab as "\t", a backslash as "\\", any other control byte (and each byte of a C1
// control character) as "\x" and two hex digits, a byte that starts no UTF-8 character as one
// U+FFFD. For logs whose lines are UTF-8 (the local tools'), where a text from outside goes in.
std::string VisibleLogTextUtf8(std::string_view utf8);

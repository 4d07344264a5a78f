// Small text helpers of the local tools' command lines and control channels.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A whole decimal number (optionally signed); false for anything else.
bool ToolInt(const std::string& text, int* out);
// Bytes from hexadecimal digits, two per byte; false for an odd count or another character.
bool ToolHex(const std::string& hex, std::vector<unsigned char>* out);
// The words of a line, split at blanks.
std::vector<std::string> ToolWords(const std::string& line);
// The rest of a line after its first n words (leading blanks removed).
std::string ToolRestAfter(const std::string& line, int n);
// The longest line ToolReadLines takes, without its line end.
constexpr std::size_t kToolLineLimit = 1u << 20;
// The answer to a line longer than that.
extern const char kToolLineTooLong[];
// The answer to a line that holds a zero byte.
extern const char kToolLineHasZero[];
// Calls onLine with every non-empty line of standard input (without its line end) until the
// input ends. A line of any length up to kToolLineLimit comes whole. A longer one is read to
// its end and dropped, and so is one that holds a zero byte (a command is text: a number or a
// name cut short at a zero would be taken for another): onRefused is called in its place with
// kToolLineTooLong or kToolLineHasZero. No more input is read while onLine runs: a caller that
// waits in it holds the input back.
void ToolReadLines(const std::function<void(const std::string&)>& onLine,
                   const std::function<void(const char* answer)>& onRefused);

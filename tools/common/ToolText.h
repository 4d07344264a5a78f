// Small text helpers of the local tools' command lines and control channels.
#pragma once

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
// Calls onLine with every non-empty line of standard input (without its line end) until the
// input ends.
void ToolReadLines(const std::function<void(const std::string&)>& onLine);

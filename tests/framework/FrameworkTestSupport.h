// What the framework's tests share: every test program runs with its program folder and the
// system folder (the platform file) in fresh temporary folders, so that logs, INI files and
// the machine identifier never land in the build tree or the home folder.
#pragma once

#include <string>

namespace framework_test {

// The program folder of this test program (disk path, with a trailing slash).
const std::string& ProgramFolder();
// The system folder, where the platform file "nirk.ini" lives (disk path, trailing slash).
const std::string& SystemFolder();
// Writes a file (folders made as needed).
void WriteFile(const std::string& diskPath, const std::string& data);
std::string ReadFile(const std::string& diskPath);
// A log file's text as the program wrote it: the file holds UTF-8, the program's texts (and
// the tests' literals) are GBK.
std::string ReadLogFile(const std::string& diskPath);
// The path of today's log "Game" in the program folder, and its text (GBK).
std::string TodayLogPath();
std::string TodayLog();

}  // namespace framework_test

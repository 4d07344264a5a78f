// The program that the process tests start: it writes its command line and the show command
// it was given to the file named by TAVO_PEER_OUT, then ends with exit code 7.
#include <cstdio>
#include <cstdlib>

#include "platform/win/process.h"

int main() {
    const char* out = std::getenv("TAVO_PEER_OUT");
    if (!out) return 1;
    FILE* f = std::fopen(out, "wb");
    if (!f) return 1;
    const char* show = std::getenv("TAVO_SHOW_WINDOW");
    std::fprintf(f, "%s\n%s", GetCommandLine(), show ? show : "-");
    std::fclose(f);
    return 7;
}

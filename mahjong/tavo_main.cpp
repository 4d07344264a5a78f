// Entry point of the table client. The client is not built yet: this only says so.
#include <cstdio>

int main() {
    std::puts("tavo: the table client is not built yet.");
    return 0;
}

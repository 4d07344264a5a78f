// The table client: the one application object of the mahjong game, started by the hall with
// its command line.
#include "mahjong/MJGameApp.h"

CGameAppEx theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}

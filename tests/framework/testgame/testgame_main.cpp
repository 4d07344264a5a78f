// The demo client: the framework with the test game layer, started by the local hall with the
// hall's command line until the real game layer exists.
#include "platform/ui/mfc.h"
#include "tests/framework/testgame/TestGame.h"

CTestGameApp theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}

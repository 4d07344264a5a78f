// tavo-panelgame: the framework with the panel test's game layer (the real panels in skinned
// splitters). The hall starts it with the hall's command line. Every text appended to its chat
// log is printed as "chat TEXT"; "say TEXT" on standard input types TEXT into the chat input
// and sends it.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "platform/ui/mfc.h"
#include "platform/ui/uithread.h"
#include "tests/framework/panels/PanelGame.h"

CPanelTestApp theApp;

namespace {

void Say(const std::string& text) {
    CPanelFrame* frame = theApp.Frame();
    CGameChatView* chat = frame ? frame->GetChatView() : nullptr;
    if (!chat) return;
    chat->GetInputBox().SetWindowText(text.c_str());
    chat->SendInputText();
}

}  // namespace

int main(int argc, char** argv) {
    CPanelChatView::onAppend = [](const char* text) {
        std::string line = text;
        for (char& c : line)
            if (c == '\r' || c == '\n') c = ' ';
        std::printf("chat %s\n", line.c_str());
        std::fflush(stdout);
    };
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("say ", 0) == 0)
                tavo::ui::PostToUiThread([text = line.substr(4)] { Say(text); });
        }
    }).detach();
    return AfxWinMain(argc, argv);
}

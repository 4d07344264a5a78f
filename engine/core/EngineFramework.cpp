// What the engine asks of the game client framework.
#include "engine/core/EngineFramework.h"

#include "framework/GameApp.h"

void AppendEngineChatText(const char* text) {
    CGameApp::AddChatText(text);
}

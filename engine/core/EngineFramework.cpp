// What the engine asks of the game client framework.
#include "engine/core/EngineFramework.h"

#include "engine/base/EngineUtil.h"

void AppendEngineChatText(const char* text) {
    // The chat panel is reached through the framework's application object once it exists.
    WriteGameLog("%s", text ? text : "");
}

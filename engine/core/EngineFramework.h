// What the engine asks of the game client framework.
#pragma once

// Appends a system line to the chat panel (the application's chat text).
void AppendEngineChatText(const char* text);

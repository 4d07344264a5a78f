// Real input made outside the toolkit, for tests whose programs do not see the toolkit's
// headers: the X server's test extension clicks and types as the user would, over a connection
// of its own. False without a display or the extension.
#pragma once

#include <string>
#include <vector>

// A left click at a point of the screen.
bool ClickOnScreen(int x, int y);
// Presses and lets go each key named (X's names: "h", "i", "Return"), one after another.
bool TypeKeys(const std::vector<std::string>& keys);

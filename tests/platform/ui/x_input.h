// Real input for tests that keep the toolkit's headers out (the client's own tests): the X
// server receives it as if from the user (XTest, over a connection of its own), so it reaches
// the windows the way a player's clicks and keys do.
#pragma once

// Moves the pointer to a point of the screen and clicks a button there (1: left, 3: right);
// false without a display or XTest.
bool XClickAt(int x, int y, unsigned button);
// Presses and releases the key of a keysym's name ("Return"); false without a display, XTest or
// such a key.
bool XPressKey(const char* keysymName);

// Checks of the first instance before it builds anything.
#pragma once

// True when a screen of this size can show the editor (at least 800 by 600). Otherwise the
// user is told so and the result is false: the program then ends without a window.
bool CheckScreenSize(int width, int height);

#pragma once
// When the seller last pressed a key, anywhere in the program. What would take the keyboard from
// him on its own, a message box that a timer raises, waits for a pause in his typing: the keys he
// types go where he types them, and his next Enter does not close a box he has not read.

namespace typing {

// Starts watching the keys (once; later calls do nothing). Before it nobody is typing.
void Watch();

// Whether no key was pressed within the last `ms` milliseconds.
bool Paused(int ms);

}

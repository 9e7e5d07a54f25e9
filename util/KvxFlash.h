#pragma once
// Draws the player's attention: flashes the application's main window once when another window
// is in the foreground.

// Nothing when the calling thread has no main window or it is the foreground window.
void FlashMainWindow();

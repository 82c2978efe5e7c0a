// The shell's state for the whole run: key table, flags and the show window's handles.
#include "shell/shell.h"

unsigned char keyDown[256] = {};
unsigned char windowActive = 1;
unsigned char fullscreen = 1;

HINSTANCE instanceHandle = nullptr;
HWND windowHandle = nullptr;
HDC deviceContext = nullptr;
HGLRC renderContext = nullptr;

// The application shell's state and operations: key table, activity and mode flags, the show
// window's handles, the window procedure, and opening and closing the show window.
#pragma once

#include "platform/window/win32.h"

// One flag (0 or 1) per virtual-key code 0 to 255: set on key-down, cleared on key-up; the
// loop clears the F1 entry itself when it acts on it.
extern unsigned char keyDown[256];
// A press that no idle turn has acted on yet is not ended by its key-up: the key-up is held
// back until the end of the next idle turn, so that a key tapped for less than one frame acts
// exactly as a key held for that one frame. keysSeenByTurn ends every idle turn: it applies the
// held-back key-ups and marks every press as seen. A key held past a turn is released at its
// key-up, as before.
void keysSeenByTurn();

// 1 while the window was not minimized at the last WM_ACTIVATE; initially 1.
extern unsigned char windowActive;
// 1 while the window runs, or is to be opened, fullscreen; initially 1.
extern unsigned char fullscreen;

// The program's module and the show window's handles; null whenever not held.
extern HINSTANCE instanceHandle;
extern HWND windowHandle;
extern HDC deviceContext;
extern HGLRC renderContext;

// The window procedure of the class "OpenGL": keeps keyDown, windowActive and the projection up
// to date and turns a close request into a quit message.
LRESULT CALLBACK showWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the show window with a client area (windowed) or display mode (fullscreen) of
// width x height, its rendering context current and the scene built. 1 on success; 0 after the
// failure has been shown and what was acquired released. May clear fullscreen.
int openShowWindow(const char* title, int width, int height, int bits,
                   unsigned char fullscreenFlag);

// Restores the desktop mode and the cursor when fullscreen, then releases the rendering
// context, the device context, the window and the class; every handle is null afterwards.
void closeShowWindow();

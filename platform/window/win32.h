// The window, message, display-mode, dialog and GL-context services the shell is written
// against, declared with the platform's own names, types, values and structure layouts.
#pragma once

#include <cstddef>

#ifdef _WIN32

// On Windows the platform's own headers declare every one of them; the show's entry is the
// platform's WinMain.
#include <windows.h>

#else

#include <cstdint>

extern "C" {

#define WINAPI
#define CALLBACK
// Test a BOOL result against zero rather than for equality with TRUE: the platform's functions
// report success as any nonzero value.
#define TRUE 1
#define FALSE 0

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits, as the platform's long is even in 64-bit programs. A plain long here would be
// 8 bytes on many 64-bit systems and would move the fields of POINT, RECT and MSG.
typedef int32_t LONG;
typedef unsigned int UINT;
// As wide as a pointer, like LPARAM and LRESULT, so a message can carry an address. In a 64-bit
// build that makes it 8 bytes, which puts MSG.wParam at 16 and MSG.lParam at 24.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef WORD ATOM;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;

// Opaque handles; null means none.
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HGLRC__* HGLRC;
typedef struct HICON__* HICON;
typedef struct HCURSOR__* HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// The half comes back unsigned: a coordinate of -1 packed into it reads as 65535 until it is cast
// to a signed 16-bit type.
#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
// For a value of 0x01E00280, LOWORD gives 0x0280 = 640 and HIWORD gives 0x01E0 = 480.
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
// Both halves are cut to 16 bits first, so a negative low half cannot spill its sign bits over the
// high one. MAKELONG(640, 480) is 0x01E00280.
#define MAKELONG(low, high) ((LONG)(((WORD)(low)) | (((DWORD)((WORD)(high))) << 16)))
// The step through DWORD stops sign extension: with a high half of 0x8000 the 64-bit result is
// 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)MAKELONG(low, high))
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)MAKELONG(low, high))
// Makes a pointer whose value is the 16-bit number itself. It names a resource by number and must
// not be read as a string.
#define MAKEINTRESOURCEA(i) ((LPSTR)((uintptr_t)((WORD)(i))))

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

// The right and bottom edges lie just outside the rectangle, so its width is right - left and its
// height is bottom - top.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

// In a 64-bit build 4 bytes of padding follow message, and pt ends at 44, which 8-byte alignment
// rounds up to the 48 checked below.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

// Display-mode record, 156 bytes in the platform's layout; the printer fields are kept as the
// union's size only.
typedef struct _devicemodeA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // The caller sets this to sizeof(DEVMODEA), 156, before handing the record over; the platform
    // tells record versions apart by it.
    WORD dmSize;
    WORD dmDriverExtra;
    // DM_ bits naming the members that hold a request. A width written to dmPelsWidth counts only
    // with DM_PELSWIDTH set here.
    DWORD dmFields;
    // Starts at 44 and ends at 60, so dmColor follows where the platform has it. The five shorts,
    // the form name and dmLogPixels then end at 104, and thirteen DWORDs bring the record to 156.
    BYTE dmPrinterOrPosition[16];
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEA;

// Pixel-format request, 40 bytes, fields in the platform's order.
typedef struct tagPIXELFORMATDESCRIPTOR {
    // The caller fills in the structure's size, 40, and sets nVersion to 1.
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    // Twenty single bytes run from here to bReserved, offsets 8 to 27, so the three masks start at
    // 28 with no padding and end at 40.
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;

// Window messages.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_CLOSE 0x0010
// Belongs to no window, so DispatchMessageA does not bring it to a window procedure; the message
// loop itself has to look for it.
#define WM_QUIT 0x0012
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
// Sent in place of WM_KEYDOWN for keys pressed with Alt held, and for F10. A window procedure that
// keeps it from DefWindowProcA also turns off Alt+F4.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
// The command is in wParam, whose low four bits the platform uses itself. Mask with 0xFFF0 before
// comparing: 0xF142 becomes 0xF140, SC_SCREENSAVE.
#define WM_SYSCOMMAND 0x0112

// WM_ACTIVATE low word; WM_SIZE wParam.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// WM_SYSCOMMAND commands.
#define SC_CLOSE 0xF060
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

// Virtual-key codes; letters and digits are their upper-case character codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
// Page Up; VK_NEXT is Page Down.
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
// Function keys are numbered in sequence, so Fn is VK_F1 + n - 1: F4 is 0x70 + 3 = 0x73.
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_F12 0x7B

// Message boxes: buttons, icons, answers.
#define MB_OK 0x00
#define MB_OKCANCEL 0x01
#define MB_YESNOCANCEL 0x03
#define MB_YESNO 0x04
// Splits a box type into its parts: MB_YESNO | MB_ICONWARNING is 0x34, which gives 0x04 under this
// mask and 0x30 under MB_ICONMASK. Compare the masked value and don't test single bits, since
// MB_ICONWARNING contains the bits of both MB_ICONERROR and MB_ICONQUESTION.
#define MB_TYPEMASK 0x0F
#define MB_ICONERROR 0x10
#define MB_ICONQUESTION 0x20
#define MB_ICONWARNING 0x30
#define MB_ICONINFORMATION 0x40
#define MB_ICONMASK 0xF0
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Window class styles, window styles, extended styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
// Gives each window of the class a device context of its own, so the pixel format and GL context
// set up on it stay with the window between frames.
#define CS_OWNDC 0x0020
#define WS_POPUP 0x80000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
// Two bits, so a test for a caption has to compare the masked value with the whole constant.
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPED 0x00000000u
#define WS_OVERLAPPEDWINDOW                                                                        \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_APPWINDOW 0x00040000u

#define SW_HIDE 0
#define SW_SHOW 5

// Leaves the message in the queue, so a loop peeking with this alone finds the same message again.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Stock resources.
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Display modes.
#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
// Asks whether the mode could be set, without changing the display.
#define CDS_TEST 0x00000002u
#define CDS_FULLSCREEN 0x00000004u
#define DISP_CHANGE_SUCCESSFUL 0
// Failures are negative, so compare with DISP_CHANGE_SUCCESSFUL; a plain truth test would take a
// failure for success.
#define DISP_CHANGE_FAILED -1
#define DISP_CHANGE_BADMODE -2

// Pixel formats.
#define PFD_DOUBLEBUFFER 0x00000001u
#define PFD_DRAW_TO_WINDOW 0x00000004u
#define PFD_SUPPORT_OPENGL 0x00000020u
// Zero, like PFD_MAIN_PLANE, so a cleared request already asks for RGBA pixels on the main plane.
#define PFD_TYPE_RGBA 0
#define PFD_TYPE_COLORINDEX 1
#define PFD_MAIN_PLANE 0

// The program's entry, called by the platform with the module, no previous instance, the
// command line and the initial show command.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);

// KERNEL and USER: module, resources, classes, windows.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
// Fails while a window of the class still exists, so destroy the windows first.
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
// Takes the wanted client area in rect and replaces it with the outer window rectangle. With a
// frame, left and top of a rectangle at (0, 0) become negative, so take the size as differences.
BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// Runs the window procedure, WM_CREATE included, before it returns, so the procedure cannot yet
// count on a handle the caller stores from the result. Null means failure.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, void* param);
BOOL WINAPI DestroyWindow(HWND window);
// Returns whether the window was visible before, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND window, int showCommand);
BOOL WINAPI SetForegroundWindow(HWND window);
HWND WINAPI SetFocus(HWND window);
// Takes the messages a window procedure doesn't handle. For WM_CLOSE it destroys the window, so a
// procedure that wants to ask first must return without calling it.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// USER: message queue and dialogs.
BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
// Only queues WM_QUIT and returns at once; the program ends when its message loop acts on that
// message.
void WINAPI PostQuitMessage(int exitCode);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// USER: display mode and cursor.
LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
// Moves a counter up or down, and the cursor shows while it is zero or more. Each hiding call
// needs one showing call to undo it.
int WINAPI ShowCursor(BOOL show);

// GDI: device context, pixel format, presentation.
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
// Gives the number of the nearest format, counted from 1, or 0 on failure. The match may fall
// short of the request.
int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
// A window's pixel format can be set only once, and has to be set before wglCreateContext is
// called on its device context.
BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);
BOOL WINAPI SwapBuffers(HDC dc);

// WGL: rendering contexts.
HGLRC WINAPI wglCreateContext(HDC dc);
// A null context releases the calling thread's current one; do that before wglDeleteContext.
BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context);
BOOL WINAPI wglDeleteContext(HGLRC context);
}

#endif

// Stands outside the platform test, so a Windows build checks the platform's own headers against
// the same numbers.
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA has the platform's size");
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR has the platform's size");
// The 64-bit layout's offsets of the fields the show and the layers use, the same for these
// declarations and for the platform's headers. A 32-bit target (the browser's) has no platform
// headers to match.
#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(POINT, y) == 4, "POINT.y");
static_assert(offsetof(RECT, top) == 4, "RECT.top");
static_assert(offsetof(RECT, right) == 8, "RECT.right");
static_assert(offsetof(RECT, bottom) == 12, "RECT.bottom");
static_assert(offsetof(MSG, hwnd) == 0, "MSG.hwnd");
static_assert(offsetof(MSG, message) == 8, "MSG.message");
static_assert(offsetof(MSG, wParam) == 16, "MSG.wParam");
static_assert(offsetof(MSG, lParam) == 24, "MSG.lParam");
static_assert(offsetof(MSG, time) == 32, "MSG.time");
static_assert(offsetof(MSG, pt) == 36, "MSG.pt");
static_assert(offsetof(WNDCLASSA, style) == 0, "WNDCLASSA.style");
static_assert(offsetof(WNDCLASSA, lpfnWndProc) == 8, "WNDCLASSA.lpfnWndProc");
static_assert(offsetof(WNDCLASSA, hInstance) == 24, "WNDCLASSA.hInstance");
static_assert(offsetof(WNDCLASSA, hIcon) == 32, "WNDCLASSA.hIcon");
static_assert(offsetof(WNDCLASSA, hCursor) == 40, "WNDCLASSA.hCursor");
static_assert(offsetof(WNDCLASSA, hbrBackground) == 48, "WNDCLASSA.hbrBackground");
static_assert(offsetof(WNDCLASSA, lpszMenuName) == 56, "WNDCLASSA.lpszMenuName");
static_assert(offsetof(WNDCLASSA, lpszClassName) == 64, "WNDCLASSA.lpszClassName");
static_assert(offsetof(DEVMODEA, dmSize) == 36, "DEVMODEA.dmSize");
static_assert(offsetof(DEVMODEA, dmFields) == 40, "DEVMODEA.dmFields");
static_assert(offsetof(DEVMODEA, dmBitsPerPel) == 104, "DEVMODEA.dmBitsPerPel");
static_assert(offsetof(DEVMODEA, dmPelsWidth) == 108, "DEVMODEA.dmPelsWidth");
static_assert(offsetof(DEVMODEA, dmPelsHeight) == 112, "DEVMODEA.dmPelsHeight");
static_assert(offsetof(DEVMODEA, dmDisplayFrequency) == 120, "DEVMODEA.dmDisplayFrequency");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, nVersion) == 2, "PIXELFORMATDESCRIPTOR.nVersion");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwFlags) == 4, "PIXELFORMATDESCRIPTOR.dwFlags");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, iPixelType) == 8, "PIXELFORMATDESCRIPTOR.iPixelType");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cColorBits) == 9, "PIXELFORMATDESCRIPTOR.cColorBits");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cAlphaBits) == 16,
              "PIXELFORMATDESCRIPTOR.cAlphaBits");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cDepthBits) == 23,
              "PIXELFORMATDESCRIPTOR.cDepthBits");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, cStencilBits) == 24,
              "PIXELFORMATDESCRIPTOR.cStencilBits");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, iLayerType) == 26,
              "PIXELFORMATDESCRIPTOR.iLayerType");
static_assert(offsetof(PIXELFORMATDESCRIPTOR, dwDamageMask) == 36,
              "PIXELFORMATDESCRIPTOR.dwDamageMask");
static_assert(sizeof(MSG) == 48, "MSG");
static_assert(sizeof(WNDCLASSA) == 72, "WNDCLASSA");
#endif

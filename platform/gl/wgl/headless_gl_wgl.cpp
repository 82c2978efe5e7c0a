// Headless GL on Windows for the GL tests: the rendering context of a window that is never
// shown, drawing into the offscreen framebuffer of platform/gl/framebuffer.h, so that what is
// read back does not depend on the window being on screen. The framebuffer's GL 3.0 entry
// points come from wglGetProcAddress.
#include "platform/gl/headless_gl.h"

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "platform/gl/framebuffer.h"

namespace {

const char* const hiddenClassName = "lanternfall hidden GL";
// The window's own size is of no account: the framebuffer has the requested one.
const int hiddenWindowSize = 16;
const BYTE colourBits = 32;
const BYTE depthBits = 24;

struct HiddenGl {
    HWND window;
    HDC dc;
    HGLRC context;
};

HiddenGl hidden = {nullptr, nullptr, nullptr};

void* wglLookup(const char* name) {
    return reinterpret_cast<void*>(wglGetProcAddress(name));
}

// The hidden window and its device context with a GL pixel format, made once for the process:
// a window's pixel format can be set only once.
bool openHiddenWindow() {
    if (hidden.dc != nullptr) {
        return true;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = hiddenClassName;
    if (RegisterClassA(&windowClass) == 0) {
        return false;
    }
    hidden.window =
        CreateWindowExA(0, hiddenClassName, hiddenClassName, WS_POPUP, 0, 0, hiddenWindowSize,
                        hiddenWindowSize, nullptr, nullptr, instance, nullptr);
    if (hidden.window == nullptr) {
        return false;
    }
    HDC dc = GetDC(hidden.window);
    PIXELFORMATDESCRIPTOR request;
    std::memset(&request, 0, sizeof request);
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = colourBits;
    request.cDepthBits = depthBits;
    request.iLayerType = PFD_MAIN_PLANE;
    int format = dc != nullptr ? ChoosePixelFormat(dc, &request) : 0;
    if (format == 0 || !SetPixelFormat(dc, format, &request)) {
        return false;
    }
    hidden.dc = dc;
    return true;
}

} // namespace

void preloadHeadlessGl() {
    // The system's GL library is loaded with the program; nothing more to load ahead.
}

bool openHeadlessGl(int width, int height, std::string* error) {
    closeHeadlessGl();
    if (!openHiddenWindow()) {
        return failHeadlessOpen(error, "no hidden window with an OpenGL pixel format");
    }
    hidden.context = wglCreateContext(hidden.dc);
    if (hidden.context == nullptr) {
        return failHeadlessOpen(error, "no OpenGL context for the hidden window");
    }
    if (!wglMakeCurrent(hidden.dc, hidden.context)) {
        return failHeadlessOpen(error, "the hidden window's OpenGL context cannot be made current");
    }
    if (const char* reason = openOffscreenFramebuffer(wglLookup, width, height)) {
        return failHeadlessOpen(error, reason);
    }
    return true;
}

void closeHeadlessGl() {
    closeOffscreenFramebuffer(hidden.context != nullptr);
    if (hidden.context != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(hidden.context);
    }
    hidden.context = nullptr;
}

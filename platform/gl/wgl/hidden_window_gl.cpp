// Headless GL on Windows for the GL tests: the rendering context of a window that is never
// shown, drawing into a framebuffer object, so that what is read back does not depend on the
// window being on screen. The framebuffer's GL 3.0 entry points come from wglGetProcAddress.
#include "platform/gl/headless_gl.h"

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace {

// Opens a WGL context on a hidden window, renders into a framebuffer object and copies its pixels
// back to memory. The state sits in one file-wide record, so one context is open at a time, and
// the calls belong on the thread that opened it, since a WGL context is current per thread.
// Opening runs in a fixed order: window and pixel format, context, making it current, entry
// points, framebuffer, viewport. A step that fails goes through fail, which closes what was
// opened. Closing drops the context and framebuffer but keeps the window for the next opening.
const char* const hiddenClassName = "lanternfall hidden GL";
// The window's own size is of no account: the framebuffer has the requested one.
const int hiddenWindowSize = 16;
const BYTE colourBits = 32;
const BYTE depthBits = 24;

// window and dc stay set from one opening to the next; closeHeadlessGl resets the other fields,
// and a null context means that nothing is open.
struct HiddenGl {
    HWND window;
    HDC dc;
    HGLRC context;
    GLuint framebuffer;
    GLuint colourBuffer;
    GLuint depthBuffer;
    int width;
    int height;
};

HiddenGl hidden = {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0};

// These are filled by loadFramebufferProcs once a context is current and loaded again on every
// opening, because WGL entry points belong to the context they were asked for in.
PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;

// Fn is deduced from the pointer passed in, so nothing checks that name is the function of that
// type; the two must be kept in step by hand. Without a current context wglGetProcAddress returns
// null.
template <typename Fn> bool loadProc(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
    return fn != nullptr;
}

// Stops at the first entry point not found. No framebuffer exists yet at that moment, so the close
// that follows calls none of these pointers.
bool loadFramebufferProcs() {
    return loadProc(genFramebuffers, "glGenFramebuffers") &&
           loadProc(bindFramebuffer, "glBindFramebuffer") &&
           loadProc(deleteFramebuffers, "glDeleteFramebuffers") &&
           loadProc(genRenderbuffers, "glGenRenderbuffers") &&
           loadProc(bindRenderbuffer, "glBindRenderbuffer") &&
           loadProc(deleteRenderbuffers, "glDeleteRenderbuffers") &&
           loadProc(renderbufferStorage, "glRenderbufferStorage") &&
           loadProc(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           loadProc(checkFramebufferStatus, "glCheckFramebufferStatus");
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
    // CS_OWNDC gives the window a device context of its own, which can be kept for the life of the
    // window along with its pixel format.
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
    // ChoosePixelFormat returns 0 when it finds no match, so one test of format covers that case
    // and a null dc.
    int format = dc != nullptr ? ChoosePixelFormat(dc, &request) : 0;
    if (format == 0 || !SetPixelFormat(dc, format, &request)) {
        return false;
    }
    // Stored last, because a non-null hidden.dc is what tells the next call that window and pixel
    // format are both ready.
    hidden.dc = dc;
    return true;
}

// Each name goes into hidden as soon as it is generated, so that closeHeadlessGl can delete the
// objects even when the framebuffer turns out incomplete. The framebuffer stays bound on return,
// which is what directs later drawing and glReadPixels to it instead of the window.
bool createFramebuffer(int width, int height) {
    genFramebuffers(1, &hidden.framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, hidden.framebuffer);
    genRenderbuffers(1, &hidden.colourBuffer);
    bindRenderbuffer(GL_RENDERBUFFER, hidden.colourBuffer);
    renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            hidden.colourBuffer);
    genRenderbuffers(1, &hidden.depthBuffer);
    bindRenderbuffer(GL_RENDERBUFFER, hidden.depthBuffer);
    renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                            hidden.depthBuffer);
    return checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

int fail(const char** error, const char* reason) {
    if (error != nullptr) {
        *error = reason;
    }
    closeHeadlessGl();
    return 0;
}

} // namespace

int openHeadlessGl(int width, int height, const char** error) {
    // Opening again replaces the previous context and framebuffer, for example to change the size.
    closeHeadlessGl();
    if (!openHiddenWindow()) {
        return fail(error, "no hidden window with an OpenGL pixel format");
    }
    hidden.context = wglCreateContext(hidden.dc);
    if (hidden.context == nullptr) {
        return fail(error, "no OpenGL context for the hidden window");
    }
    if (!wglMakeCurrent(hidden.dc, hidden.context)) {
        return fail(error, "the hidden window's OpenGL context cannot be made current");
    }
    if (!loadFramebufferProcs()) {
        return fail(error, "the OpenGL context has no framebuffer objects");
    }
    if (!createFramebuffer(width, height)) {
        return fail(error, "the offscreen framebuffer is incomplete");
    }
    hidden.width = width;
    hidden.height = height;
    // A new context starts with the viewport of its window, here 16 x 16 at most, so it has to be
    // set to the framebuffer's size.
    glViewport(0, 0, width, height);
    return 1;
}

void closeHeadlessGl() {
    // The objects must go while their context is still current. A framebuffer name other than 0
    // also shows that the entry points were loaded.
    if (hidden.context != nullptr && hidden.framebuffer != 0) {
        deleteFramebuffers(1, &hidden.framebuffer);
        deleteRenderbuffers(1, &hidden.colourBuffer);
        deleteRenderbuffers(1, &hidden.depthBuffer);
    }
    hidden.framebuffer = hidden.colourBuffer = hidden.depthBuffer = 0;
    if (hidden.context != nullptr) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(hidden.context);
    }
    hidden.context = nullptr;
    hidden.width = hidden.height = 0;
}

// Reads into a second buffer and copies the rows in reverse. At 3 x 2 a row has 9 bytes, so output
// row 0 comes from byte 9 of bottomUp and row 1 from byte 0.
void readHeadlessRgb(std::vector<uint8_t>& rgb) {
    const int width = hidden.width, height = hidden.height;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    rgb.resize(rowBytes * static_cast<size_t>(height));
    std::vector<uint8_t> bottomUp(rgb.size());
    // RGB rows need not be a multiple of 4 bytes: at width 3, GL's default alignment of 4 would
    // pad each 9-byte row to 12 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL reads the bottom row first; the picture is stored top row first.
    for (int y = 0; y < height; ++y) {
        std::memcpy(&rgb[static_cast<size_t>(y) * rowBytes],
                    &bottomUp[static_cast<size_t>(height - 1 - y) * rowBytes], rowBytes);
    }
}

// The caller provides the whole buffer. RGBA rows are always a multiple of 4 bytes, so an
// alignment of 4 adds no padding.
void readHeadlessRgbaBottomUp(uint8_t* rgba) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, hidden.width, hidden.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// 0 while nothing is open, as is the height.
int headlessWidth() {
    return hidden.width;
}

int headlessHeight() {
    return hidden.height;
}

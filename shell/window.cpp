// The show window: registers its class, switches the display mode when fullscreen, creates the
// window with its device and rendering contexts, and releases all of it in reverse order.
#include <cstring>

#include "shell/shell.h"
#include "shell/titles.h"
#include "show/scene.h"

namespace {

// Opens and closes the show window, keeping what it acquires in the shell's global handles.
// openShowWindow registers the class, settles the mode, lets buildWindow make the window and its
// contexts, and then sets the viewport and builds the scene. If buildWindow or the scene fails,
// failSetUp calls closeShowWindow, which skips null handles and so serves a half-built window as
// well as a complete one. The fullscreen flag links both ends: it tells closeShowWindow whether to
// restore the desktop mode and the cursor.
const char* const className = "OpenGL";
// CS_OWNDC gives the window a device context of its own, which keeps its pixel format while the
// rendering context uses it.
const UINT classStyle = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;

const DWORD fullscreenExStyle = WS_EX_APPWINDOW;
const DWORD fullscreenStyle = WS_POPUP;
const DWORD windowedExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
const DWORD windowedStyle = WS_OVERLAPPEDWINDOW;
// Added when the window is created, not when its size is computed.
const DWORD creationStyle = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

const UINT errorFlags = MB_OK | MB_ICONWARNING;
const UINT closeFlags = MB_OK | MB_ICONERROR;
const UINT shutdownFlags = MB_OK | MB_ICONINFORMATION;

const char* const fallbackText = "The Requested Fullscreen Mode Is Not Supported By\nYour Video "
                                 "Card. Use Windowed Mode Instead?";
const UINT fallbackFlags = MB_YESNO | MB_ICONWARNING;

const WORD pixelFormatVersion = 1;
// Double buffering is what the main loop's SwapBuffers relies on to present a frame.
const DWORD pixelFormatFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
const BYTE depthBits = 16;

void showError(const char* text, UINT flags) {
    // The box has no owner, so it can be shown while no show window exists.
    MessageBoxA(nullptr, text, errorCaption, flags);
}

void showShutdownError(const char* text) {
    MessageBoxA(nullptr, text, shutdownCaption, shutdownFlags);
}

// Tears down what a failed step left and reports the step; the result openShowWindow returns.
int failSetUp(const char* text) {
    // Teardown comes first, so the box appears on the restored desktop and not over a half-built
    // fullscreen window.
    closeShowWindow();
    showError(text, errorFlags);
    return 0;
}

ATOM registerShowClass() {
    WNDCLASSA windowClass;
    // Fields not set below stay zero, which means no menu and no background brush.
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = showWindowProc;
    windowClass.hInstance = instanceHandle;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass);
}

// The display-mode request: every field 0 but the size, the resolution and the depth.
LONG requestDisplayMode(int width, int height, int bits) {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    // Windows heeds just the fields flagged here, so the refresh rate is left to it.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // CDS_FULLSCREEN makes the change temporary: it is not stored, and closeShowWindow can return
    // to the stored mode.
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
}

PIXELFORMATDESCRIPTOR pixelFormatRequest(int bits) {
    PIXELFORMATDESCRIPTOR request;
    std::memset(&request, 0, sizeof request);
    request.nSize = sizeof request;
    request.nVersion = pixelFormatVersion;
    request.dwFlags = pixelFormatFlags;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = static_cast<BYTE>(bits);
    request.cDepthBits = depthBits;
    request.iLayerType = PFD_MAIN_PLANE;
    return request;
}

// The window's own set-up after its class and the display mode: window, device context, pixel
// format, rendering context, showing. Returns the failure text of the first failing step, or
// null.
const char* buildWindow(const char* title, const RECT& outer, DWORD exStyle, DWORD style,
                        int bits) {
    // Width and height are differences because AdjustWindowRectEx moves left and top below 0: a
    // frame of 8 pixels at each side turns 0..800 into -8..808, 816 wide.
    windowHandle = CreateWindowExA(exStyle, className, title, style | creationStyle, 0, 0,
                                   outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                   nullptr, instanceHandle, nullptr);
    // Each handle is stored in its global before it is tested, so closeShowWindow finds whatever
    // the earlier steps acquired.
    if (windowHandle == nullptr) {
        return "Window Creation Error.";
    }
    deviceContext = GetDC(windowHandle);
    if (deviceContext == nullptr) {
        return "Can't Create A GL Device Context.";
    }
    PIXELFORMATDESCRIPTOR request = pixelFormatRequest(bits);
    // Returns the nearest format the device offers, which may differ from the request; 0 means
    // failure.
    int format = ChoosePixelFormat(deviceContext, &request);
    if (format == 0) {
        return "Can't Find A Suitable PixelFormat.";
    }
    // Must precede wglCreateContext. Windows lets a window's pixel format be set only once, so a
    // new format needs a new window.
    if (!SetPixelFormat(deviceContext, format, &request)) {
        return "Can't Set The PixelFormat.";
    }
    renderContext = wglCreateContext(deviceContext);
    if (renderContext == nullptr) {
        return "Can't Create A GL Rendering Context.";
    }
    if (!wglMakeCurrent(deviceContext, renderContext)) {
        return "Can't Activate The GL Rendering Context.";
    }
    ShowWindow(windowHandle, SW_SHOW);
    SetForegroundWindow(windowHandle);
    SetFocus(windowHandle);
    return nullptr;
}

} // namespace

int openShowWindow(const char* title, int width, int height, int bits,
                   unsigned char fullscreenFlag) {
    // Stored before anything can fail, since closeShowWindow reads the global and not the
    // parameter.
    fullscreen = fullscreenFlag;
    RECT rect = {0, 0, width, height};
    instanceHandle = GetModuleHandleA(nullptr);
    if (registerShowClass() == 0) {
        showError("Failed To Register The Window Class.", errorFlags);
        return 0;
    }
    DWORD exStyle = windowedExStyle;
    DWORD style = windowedStyle;
    if (fullscreen) {
        if (requestDisplayMode(width, height, bits) == DISP_CHANGE_SUCCESSFUL) {
            // ShowCursor keeps a counter, so this one FALSE is matched by the one TRUE in
            // closeShowWindow.
            ShowCursor(FALSE);
            exStyle = fullscreenExStyle;
            style = fullscreenStyle;
        } else if (MessageBoxA(nullptr, fallbackText, fallbackCaption, fallbackFlags) == IDYES) {
            // The windowed styles chosen above stay in force, and closeShowWindow will not undo a
            // mode change that never happened.
            fullscreen = 0;
        } else {
            showError("Program Will Now Close.", closeFlags);
            return 0;
        }
    }
    // Grows rect so that the client area, not the whole window, is width x height. It needs the
    // final style, so it follows the mode decision; FALSE means no menu bar.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    const char* failure = buildWindow(title, rect, exStyle, style, bits);
    if (failure != nullptr) {
        return failSetUp(failure);
    }
    // The viewport and the scene come after buildWindow because OpenGL calls need the context it
    // made current.
    applyViewport(width, height);
    if (!initScene()) {
        return failSetUp("Initialization Failed.");
    }
    return 1;
}

void closeShowWindow() {
    if (fullscreen) {
        // A null mode returns to the stored desktop settings.
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
    }
    if (renderContext != nullptr) {
        // The context is detached before it is deleted. A failing step is reported and the
        // teardown goes on, so later handles are still released.
        if (!wglMakeCurrent(nullptr, nullptr)) {
            showShutdownError("Release Of DC And RC Failed.");
        }
        if (!wglDeleteContext(renderContext)) {
            showShutdownError("Release Rendering Context Failed.");
        }
        renderContext = nullptr;
    }
    if (deviceContext != nullptr) {
        // ReleaseDC needs the window handle, so it comes before DestroyWindow.
        if (!ReleaseDC(windowHandle, deviceContext)) {
            showShutdownError("Release Device Context Failed.");
        }
        deviceContext = nullptr;
    }
    if (windowHandle != nullptr) {
        if (!DestroyWindow(windowHandle)) {
            showShutdownError("Could Not Release hWnd.");
        }
        windowHandle = nullptr;
    }
    // A class can be unregistered only once its windows are gone. This must happen before an F1
    // toggle reopens the window, as registering the same name twice fails.
    if (!UnregisterClassA(className, instanceHandle)) {
        showShutdownError("Could Not Unregister Class.");
    }
    instanceHandle = nullptr;
}

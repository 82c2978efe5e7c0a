// Headless GL over EGL: a desktop-GL context with no surface, drawing into a framebuffer
// object. The show's layers need only GL 1.1; the framebuffer needs GL 3.0 entry points,
// which are fetched through eglGetProcAddress.
#include "platform/gl/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace {

// Opens a desktop OpenGL context on EGL without a window surface and gives it a colour and a depth
// renderbuffer to draw into. openHeadlessGl works through a fixed order, each stage needing the
// ones before it: display, context, making it current, entry points, framebuffer. A stage that
// fails goes through fail, which closes whatever was opened. The headless record holds the one
// open context, so opening again first closes the previous one. The framebuffer stays bound after
// opening, and the read functions copy their pixels from it.
struct HeadlessGl {
    EGLDisplay display;
    EGLContext context;
    GLuint framebuffer;
    GLuint colourBuffer;
    GLuint depthBuffer;
    int width;
    int height;
};

// These empty values mean that nothing is open; closeHeadlessGl returns the record to them, so
// closing twice does no further work.
HeadlessGl headless = {EGL_NO_DISPLAY, EGL_NO_CONTEXT, 0, 0, 0, 0, 0};

// Filled by loadFramebufferProcs once a context is current; null until an opening first gets that
// far.
PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;

template <typename Fn> bool loadProc(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(eglGetProcAddress(name));
    return fn != nullptr;
}

// Stops at the first entry point that cannot be fetched and leaves the later pointers as they
// were; true means that all nine are set.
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

// A null list, which eglQueryString gives on failure, counts as having no extensions.
bool hasExtension(const char* list, const char* name) {
    return list != nullptr && std::strstr(list, name) != nullptr;
}

// A GPU's EGL device where one exists, else Mesa's surfaceless platform (llvmpipe).
EGLDisplay openDisplay() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        return EGL_NO_DISPLAY;
    }
    if (hasExtension(clientExtensions, "EGL_EXT_device_enumeration") &&
        hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        auto queryDevices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        auto queryDeviceString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
            eglGetProcAddress("eglQueryDeviceStringEXT"));
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (queryDevices != nullptr && queryDeviceString != nullptr &&
            queryDevices(8, devices, &count)) {
            for (EGLint i = 0; i < count; ++i) {
                // A device with a DRM node is a GPU; the software device has none.
                const char* deviceExtensions = queryDeviceString(devices[i], EGL_EXTENSIONS);
                if (!hasExtension(deviceExtensions, "EGL_EXT_device_drm")) {
                    continue;
                }
                EGLDisplay display =
                    getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                // A GPU whose display does not initialise is passed over for the next device; when
                // none is left, control falls through to the surfaceless platform below.
                if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
                    return display;
                }
            }
        }
    }
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        return EGL_NO_DISPLAY;
    }
    return display;
}

EGLContext createContext(EGLDisplay display) {
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // EGL's current API is OpenGL ES until another is bound, so without this call the context
    // would not be a desktop one.
    if (!eglBindAPI(EGL_OPENGL_API) ||
        !eglChooseConfig(display, configAttributes, &config, 1, &configCount)) {
        return EGL_NO_CONTEXT;
    }
    // A compatibility context: the show draws in immediate mode.
    const EGLint contextAttributes[] = {EGL_NONE};
    // Finding no matching config is no error for eglChooseConfig: it succeeds with a count of 0,
    // and the context is then requested without a config.
    return eglCreateContext(display, configCount > 0 ? config : nullptr, EGL_NO_CONTEXT,
                            contextAttributes);
}

// The names go straight into headless, so that closeHeadlessGl can delete them even when the
// completeness check fails. The framebuffer is bound before the renderbuffers are attached,
// because attaching acts on whichever one is bound.
bool createFramebuffer(int width, int height) {
    genFramebuffers(1, &headless.framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, headless.framebuffer);
    genRenderbuffers(1, &headless.colourBuffer);
    bindRenderbuffer(GL_RENDERBUFFER, headless.colourBuffer);
    renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            headless.colourBuffer);
    genRenderbuffers(1, &headless.depthBuffer);
    bindRenderbuffer(GL_RENDERBUFFER, headless.depthBuffer);
    renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                            headless.depthBuffer);
    return checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Returns 0 in every case, so that openHeadlessGl can return its result directly. The reason is a
// string literal, which the caller must not free; error may be null.
int fail(const char** error, const char* reason) {
    if (error != nullptr) {
        *error = reason;
    }
    closeHeadlessGl();
    return 0;
}

} // namespace

int openHeadlessGl(int width, int height, const char** error) {
    closeHeadlessGl();
    // The display stays initialised for the rest of the process: terminating it unloads the
    // GL driver, and the next context would load it again.
    static EGLDisplay processDisplay = EGL_NO_DISPLAY;
    // A failed search leaves EGL_NO_DISPLAY here, so the next opening searches again.
    if (processDisplay == EGL_NO_DISPLAY) {
        processDisplay = openDisplay();
    }
    headless.display = processDisplay;
    if (headless.display == EGL_NO_DISPLAY) {
        return fail(error, "no EGL display (neither a GPU device nor Mesa's surfaceless one)");
    }
    headless.context = createContext(headless.display);
    if (headless.context == EGL_NO_CONTEXT) {
        return fail(error, "no desktop OpenGL context on the EGL display");
    }
    if (!eglMakeCurrent(headless.display, EGL_NO_SURFACE, EGL_NO_SURFACE, headless.context)) {
        return fail(error, "the OpenGL context cannot be made current without a surface");
    }
    if (!loadFramebufferProcs()) {
        return fail(error, "the OpenGL context has no framebuffer objects");
    }
    if (!createFramebuffer(width, height)) {
        return fail(error, "the offscreen framebuffer is incomplete");
    }
    // The size is recorded only on success, so headlessWidth and headlessHeight give 0 after a
    // failed opening.
    headless.width = width;
    headless.height = height;
    // A context first made current without a surface starts with an empty viewport, so without
    // this call shapes would cover no pixels.
    glViewport(0, 0, width, height);
    return 1;
}

void closeHeadlessGl() {
    // The GL objects are deleted while their context is still current, before it is released
    // below. A framebuffer of 0 means that opening did not reach their creation, and the delete
    // pointers may then still be null.
    if (headless.context != EGL_NO_CONTEXT && headless.framebuffer != 0) {
        deleteFramebuffers(1, &headless.framebuffer);
        deleteRenderbuffers(1, &headless.colourBuffer);
        deleteRenderbuffers(1, &headless.depthBuffer);
    }
    headless.framebuffer = headless.colourBuffer = headless.depthBuffer = 0;
    if (headless.display != EGL_NO_DISPLAY) {
        eglMakeCurrent(headless.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (headless.context != EGL_NO_CONTEXT) {
            eglDestroyContext(headless.display, headless.context);
        }
    }
    // Only this record forgets the display; openHeadlessGl keeps its own copy for the next
    // opening.
    headless.display = EGL_NO_DISPLAY;
    headless.context = EGL_NO_CONTEXT;
    headless.width = headless.height = 0;
}

void readHeadlessRgb(std::vector<uint8_t>& rgb) {
    const int width = headless.width, height = headless.height;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    rgb.resize(rowBytes * static_cast<size_t>(height));
    std::vector<uint8_t> bottomUp(rgb.size());
    // A row of three-byte pixels need not be a multiple of 4 bytes: at width 5 it is 15 bytes, and
    // GL's default alignment of 4 would place rows 16 bytes apart and write past the end of
    // bottomUp.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL reads the bottom row first; the picture is stored top row first.
    for (int y = 0; y < height; ++y) {
        std::memcpy(&rgb[static_cast<size_t>(y) * rowBytes],
                    &bottomUp[static_cast<size_t>(height - 1 - y) * rowBytes], rowBytes);
    }
}

// The caller provides width * height * 4 bytes, for example 1,228,800 at 640 by 480. Four-byte
// pixels fill each row to a multiple of 4, so no padding arises.
void readHeadlessRgbaBottomUp(uint8_t* rgba) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, headless.width, headless.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

int headlessWidth() {
    return headless.width;
}

int headlessHeight() {
    return headless.height;
}

// Headless GL over EGL: a desktop-GL context with no surface, drawing into the offscreen
// framebuffer of platform/gl/framebuffer.h. The show's layers need only GL 1.1; the
// framebuffer's GL 3.0 entry points are fetched through eglGetProcAddress.
#include "platform/gl/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gl/framebuffer.h"

namespace {

struct HeadlessGl {
    EGLDisplay display;
    EGLContext context;
};

HeadlessGl headless = {EGL_NO_DISPLAY, EGL_NO_CONTEXT};

void* eglLookup(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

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
    if (!eglBindAPI(EGL_OPENGL_API) ||
        !eglChooseConfig(display, configAttributes, &config, 1, &configCount)) {
        return EGL_NO_CONTEXT;
    }
    // A compatibility context: the show draws in immediate mode.
    const EGLint contextAttributes[] = {EGL_NONE};
    return eglCreateContext(display, configCount > 0 ? config : nullptr, EGL_NO_CONTEXT,
                            contextAttributes);
}

// Mesa's EGL vendor library and its software driver (llvmpipe, with LLVM beneath it), which
// opening a display loads; the driver is looked for where Mesa looks (LIBGL_DRIVERS_PATH, else
// the build machine's driver folder).
const char* const vendorLibrary = "libEGL_mesa.so.0";
const char* const softwareDriver = "swrast_dri.so";

void preloadDriver() {
    const char* paths = std::getenv("LIBGL_DRIVERS_PATH");
    std::string directories = paths != nullptr ? paths : LF_GL_DRIVER_DIR;
    size_t start = 0;
    while (start < directories.size()) {
        size_t end = directories.find(':', start);
        end = end == std::string::npos ? directories.size() : end;
        const std::string path = directories.substr(start, end - start) + "/" + softwareDriver;
        // The same flags as Mesa's loader, so that its own dlopen finds this copy.
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr) {
            return;
        }
        start = end + 1;
    }
}

} // namespace

void preloadHeadlessGl() {
    // Kept loaded for the rest of the process: the handles are never closed.
    dlopen(vendorLibrary, RTLD_NOW | RTLD_GLOBAL);
    preloadDriver();
}

bool openHeadlessGl(int width, int height, std::string* error) {
    closeHeadlessGl();
    // The display stays initialised for the rest of the process: terminating it unloads the
    // GL driver, and the next context would load it again.
    static EGLDisplay processDisplay = EGL_NO_DISPLAY;
    if (processDisplay == EGL_NO_DISPLAY) {
        processDisplay = openDisplay();
    }
    headless.display = processDisplay;
    if (headless.display == EGL_NO_DISPLAY) {
        return failHeadlessOpen(error,
                                "no EGL display (neither a GPU device nor Mesa's surfaceless one)");
    }
    headless.context = createContext(headless.display);
    if (headless.context == EGL_NO_CONTEXT) {
        return failHeadlessOpen(error, "no desktop OpenGL context on the EGL display");
    }
    if (!eglMakeCurrent(headless.display, EGL_NO_SURFACE, EGL_NO_SURFACE, headless.context)) {
        return failHeadlessOpen(error,
                                "the OpenGL context cannot be made current without a surface");
    }
    if (const char* reason = openOffscreenFramebuffer(eglLookup, width, height)) {
        return failHeadlessOpen(error, reason);
    }
    return true;
}

void closeHeadlessGl() {
    closeOffscreenFramebuffer(headless.context != EGL_NO_CONTEXT);
    if (headless.display != EGL_NO_DISPLAY) {
        eglMakeCurrent(headless.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (headless.context != EGL_NO_CONTEXT) {
            eglDestroyContext(headless.display, headless.context);
        }
    }
    headless.display = EGL_NO_DISPLAY;
    headless.context = EGL_NO_CONTEXT;
}

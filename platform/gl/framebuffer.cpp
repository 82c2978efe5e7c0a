// The offscreen framebuffer of the headless context: its GL 3.0 entry points fetched through
// the backend's lookup, its colour and depth renderbuffers, the read-backs of
// platform/gl/headless_gl.h and the backends' giving up of a failed opening.
#include "platform/gl/framebuffer.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "platform/gl/headless_gl.h"

namespace {

// Builds the one offscreen drawing target of the headless context and reads its pixels back. A
// backend makes its context current and calls openOffscreenFramebuffer, which fetches the entry
// points, creates the buffers and records them in offscreen, where the read functions find the
// size. On an error the backend hands the reason to failHeadlessOpen, which closes the whole
// context, this framebuffer included.
struct Framebuffer {
    GLuint framebuffer;
    GLuint colourBuffer;
    GLuint depthBuffer;
    int width;
    int height;
};

Framebuffer offscreen = {0, 0, 0, 0, 0};

PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;

template <typename Fn> bool loadProc(GlProcLookup lookup, Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(lookup(name));
    return fn != nullptr;
}

// Stops at the first name the lookup cannot resolve, so the pointers may be used only after this
// returned true.
bool loadFramebufferProcs(GlProcLookup lookup) {
    return loadProc(lookup, genFramebuffers, "glGenFramebuffers") &&
           loadProc(lookup, bindFramebuffer, "glBindFramebuffer") &&
           loadProc(lookup, deleteFramebuffers, "glDeleteFramebuffers") &&
           loadProc(lookup, genRenderbuffers, "glGenRenderbuffers") &&
           loadProc(lookup, bindRenderbuffer, "glBindRenderbuffer") &&
           loadProc(lookup, deleteRenderbuffers, "glDeleteRenderbuffers") &&
           loadProc(lookup, renderbufferStorage, "glRenderbufferStorage") &&
           loadProc(lookup, framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           loadProc(lookup, checkFramebufferStatus, "glCheckFramebufferStatus");
}

// One renderbuffer of the given storage, attached to the bound framebuffer.
GLuint attachRenderbuffer(GLenum storage, GLenum attachment, int width, int height) {
    GLuint buffer = 0;
    genRenderbuffers(1, &buffer);
    bindRenderbuffer(GL_RENDERBUFFER, buffer);
    renderbufferStorage(GL_RENDERBUFFER, storage, width, height);
    // Attaching acts on the framebuffer bound at this moment, so the caller binds its own first.
    framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    return buffer;
}

} // namespace

// Returns null on success, else a string literal with the reason. Nothing is deleted here on
// failure: the names made so far stay in offscreen for closeOffscreenFramebuffer.
const char* openOffscreenFramebuffer(GlProcLookup lookup, int width, int height) {
    if (!loadFramebufferProcs(lookup)) {
        return "the OpenGL context has no framebuffer objects";
    }
    genFramebuffers(1, &offscreen.framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, offscreen.framebuffer);
    offscreen.colourBuffer = attachRenderbuffer(GL_RGBA8, GL_COLOR_ATTACHMENT0, width, height);
    offscreen.depthBuffer =
        attachRenderbuffer(GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT, width, height);
    if (checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return "the offscreen framebuffer is incomplete";
    }
    offscreen.width = width;
    offscreen.height = height;
    glViewport(0, 0, width, height);
    return nullptr;
}

// With contextLive false the names are only forgotten, without a GL call. With it true the context
// must still be current, because the deletes act on the current one.
void closeOffscreenFramebuffer(bool contextLive) {
    if (contextLive && offscreen.framebuffer != 0) {
        deleteFramebuffers(1, &offscreen.framebuffer);
        deleteRenderbuffers(1, &offscreen.colourBuffer);
        deleteRenderbuffers(1, &offscreen.depthBuffer);
    }
    // With the names back at 0, a second close deletes nothing.
    offscreen = Framebuffer{0, 0, 0, 0, 0};
}

void readHeadlessRgb(std::vector<uint8_t>& rgb) {
    const int width = offscreen.width, height = offscreen.height;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    rgb.resize(rowBytes * static_cast<size_t>(height));
    std::vector<uint8_t> bottomUp(rgb.size());
    // Packs the rows without padding, as rowBytes assumes: at width 3 a row is 9 bytes, where an
    // alignment of 4 would make it 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL reads the bottom row first; the picture is stored top row first.
    for (int y = 0; y < height; ++y) {
        // With height 3, picture row 0 comes from GL's row 2, row 1 from row 1 and row 2 from row
        // 0.
        std::memcpy(&rgb[static_cast<size_t>(y) * rowBytes],
                    &bottomUp[static_cast<size_t>(height - 1 - y) * rowBytes], rowBytes);
    }
}

// The caller provides width * height * 4 bytes; the rows stay in GL's order, bottom row first.
void readHeadlessRgbaBottomUp(uint8_t* rgba) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, offscreen.width, offscreen.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// Returns false in every case, so that a backend can return its result directly; error may be
// null.
bool failHeadlessOpen(std::string* error, const char* reason) {
    if (error != nullptr) {
        *error = reason;
    }
    closeHeadlessGl();
    return false;
}

// The picture buffer of a scaled window: the show draws its picture (800 x 600) into a
// framebuffer object of the window's context, with the depth buffer it asked for, and each swap
// copies it into the window's drawable, scaled with the aspect kept and centred between black
// bars, before SDL presents the drawable. The show's GL state is left as it found it.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "platform/window/sdl/layer_sdl.h"

namespace {

// The picture's depth buffer, as the pixel format asks (16 bits).
const GLenum pictureDepthStorage = GL_DEPTH_COMPONENT16;
const GLenum pictureColourStorage = GL_RGBA8;

struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
};

FramebufferCalls calls = {};

template <typename Fn> bool loadCall(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
    return fn != nullptr;
}

// The entry points of GL 3.0's framebuffer objects in the current context (looked up each
// time a buffer is made: they may differ between contexts of different drivers).
bool loadCalls() {
    return loadCall(calls.genFramebuffers, "glGenFramebuffers") &&
           loadCall(calls.bindFramebuffer, "glBindFramebuffer") &&
           loadCall(calls.genRenderbuffers, "glGenRenderbuffers") &&
           loadCall(calls.bindRenderbuffer, "glBindRenderbuffer") &&
           loadCall(calls.renderbufferStorage, "glRenderbufferStorage") &&
           loadCall(calls.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           loadCall(calls.checkFramebufferStatus, "glCheckFramebufferStatus") &&
           loadCall(calls.blitFramebuffer, "glBlitFramebuffer");
}

GLuint attachRenderbuffer(GLenum storage, GLenum attachment, int width, int height) {
    GLuint buffer = 0;
    calls.genRenderbuffers(1, &buffer);
    calls.bindRenderbuffer(GL_RENDERBUFFER, buffer);
    calls.renderbufferStorage(GL_RENDERBUFFER, storage, width, height);
    calls.framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    return buffer;
}

} // namespace

Placement placePicture(int pictureWidth, int pictureHeight, int width, int height) {
    // Integer arithmetic: the side the picture fills gets the whole drawable, the other the
    // rounded-down share that keeps the aspect.
    long long scaledWidth = static_cast<long long>(height) * pictureWidth / pictureHeight;
    Placement place = {0, 0, width, height};
    if (scaledWidth <= width) {
        place.width = static_cast<int>(scaledWidth);
        place.x = (width - place.width) / 2;
    } else {
        place.height =
            static_cast<int>(static_cast<long long>(width) * pictureHeight / pictureWidth);
        place.y = (height - place.height) / 2;
    }
    return place;
}

bool drawIntoPicture(ContextRecord* context) {
    PictureBuffer& picture = context->backend->picture;
    if (picture.framebuffer == 0) {
        if (!loadCalls()) {
            return false;
        }
        const BackendWindow& backend = *context->window->backend;
        const int width = backend.pictureWidth;
        const int height = backend.pictureHeight;
        GLuint framebuffer = 0;
        calls.genFramebuffers(1, &framebuffer);
        calls.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        picture.colour =
            attachRenderbuffer(pictureColourStorage, GL_COLOR_ATTACHMENT0, width, height);
        picture.depth = attachRenderbuffer(pictureDepthStorage, GL_DEPTH_ATTACHMENT, width, height);
        picture.framebuffer = framebuffer;
        if (calls.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            calls.bindFramebuffer(GL_FRAMEBUFFER, 0);
            return false;
        }
    }
    calls.bindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer);
    return true;
}

void swapPicture(ContextRecord* context, SDL_Window* window, int pictureWidth, int pictureHeight) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    const Placement place = placePicture(pictureWidth, pictureHeight, width, height);
    // The clear and the copy ignore the scissor box only while its test is off.
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glDisable(GL_SCISSOR_TEST);
    calls.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    calls.bindFramebuffer(GL_READ_FRAMEBUFFER, context->backend->picture.framebuffer);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const bool sameSize = place.width == pictureWidth && place.height == pictureHeight;
    calls.blitFramebuffer(0, 0, pictureWidth, pictureHeight, place.x, place.y,
                          place.x + place.width, place.y + place.height, GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    if (scissored) {
        glEnable(GL_SCISSOR_TEST);
    }
    SDL_GL_SwapWindow(window);
    calls.bindFramebuffer(GL_FRAMEBUFFER, context->backend->picture.framebuffer);
}

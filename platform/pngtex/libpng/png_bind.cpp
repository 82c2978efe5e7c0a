// PNG-to-texture loader over libpng. The decoder comes with the card layer; until then a load
// generates and binds its texture and reports failure.
#include "platform/pngtex/pngtex.h"

#include <GL/gl.h>

unsigned int pngBind(const char*, int, int, pngInfo*, int wrapst, int minfilter, int magfilter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapst);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapst);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minfilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magfilter);
    return 0;
}

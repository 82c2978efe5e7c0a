// The PNG-to-texture loader's interface: one call turns a PNG file into a new, bound texture
// object of the current GL context. Its backend folder provides it.
#pragma once

// What a load tells of the picture: its size in pixels, bits per component, alpha bits.
struct pngInfo {
    unsigned int Width;
    unsigned int Height;
    unsigned int Depth;
    unsigned int Alpha;
};

// Mipmap modes: build every level by averaging and upload them all.
#define PNG_BUILDMIPMAPS -1
// Transparency modes: the picture's own alpha channel goes into the texture.
#define PNG_ALPHA -2

// Loads filename into a new texture bound to GL_TEXTURE_2D, with the given wrap mode for S and
// T and the minification and magnification filters. Returns the texture name, 0 on failure; the
// texture stays bound either way. mipmap PNG_BUILDMIPMAPS uploads every level down to 1 x 1, any
// other value level 0 alone; trans is always taken as PNG_ALPHA (GL_RGBA for a picture with an
// alpha channel, GL_RGB otherwise). info, which may be null, receives the picture's size, its
// bits per component and its alpha bits on success. Reads "VIEWING_GAMMA" at every call.
unsigned int pngBind(const char* filename, int mipmap, int trans, pngInfo* info, int wrapst,
                     int minfilter, int magfilter);

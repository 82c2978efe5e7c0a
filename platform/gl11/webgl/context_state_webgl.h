// What the GL 1.1 subset's files over WebGL 1 share: the fixed-function state of each context,
// the shader's attribute layout, and the calls that find the current context and record errors.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <map>

#include "platform/gl11/immediate.h"
#include "platform/gl11/matrix.h"

namespace webglSubset {

// Stack depths: GL's own minimum for the projection stack is 2 and for the modelview stack 32;
// both are given the larger one.
const int matrixStackDepth = 32;
// Attribute slots of the shader.
const GLuint positionSlot = 0;
const GLuint colourSlot = 1;
const GLuint texCoordSlot = 2;
const GLsizei vertexStride = sizeof(ImmediateVertex);
const size_t colourOffset = offsetof(ImmediateVertex, red);
const size_t texCoordOffset = offsetof(ImmediateVertex, s);
// The first level that a mipmap chain can lack: above the 1 x 1 level of a 2^31 side.
const int maxTextureLevels = 32;

// What GL 1.1 knows of a texture object: the sizes of its levels and its minification filter,
// from which it tells whether the texture is complete.
struct TextureRecord {
    int levelWidth[maxTextureLevels] = {};
    int levelHeight[maxTextureLevels] = {};
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
};

struct MatrixStack {
    Matrix4 entries[matrixStackDepth];
    int top = 0;
};

// The state of one WebGL context as GL 1.1 sees it, made when the context is first used.
struct ContextState {
    GLuint program = 0;
    GLint matrixLocation = -1;
    GLint texturedLocation = -1;
    GLint premultipliedLocation = -1;
    GLuint vertexBuffer = 0;
    GLuint quadIndexBuffer = 0;
    GLuint stripIndexBuffer = 0;
    MatrixStack modelView;
    MatrixStack projection;
    GLenum matrixMode = GL_MODELVIEW;
    bool matricesChanged = true;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float texCoord[2] = {0.0f, 0.0f};
    bool texturing = false;
    bool blend = false;
    bool depthTest = false;
    bool lastTextured = false;
    // The blend factors as GL 1.1 was given them, and whether WebGL now has them or the
    // premultiplied form of the additive blend.
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    bool blendPassed = true;
    bool lastPremultiplied = false;
    bool texturedUniformSet = false;
    GLuint boundTexture = 0;
    std::map<GLuint, TextureRecord> textures;
    GLenum error = GL_NO_ERROR;
    GLenum primitive = 0;
    bool inBegin = false;
};

// The state of the current context; null while none is current.
extern ContextState* current;

// GL keeps the first error until glGetError reads it.
void setError(ContextState& state, GLenum error);

// Follows the current WebGL context: a context met for the first time gets its state, and the
// states of contexts that are gone are let go. False while no context is current.
bool follow();

// The context's state for a call that GL refuses between glBegin and glEnd; null when the call
// is to be dropped.
ContextState* outsideBegin();

// The shader, the buffers and the attribute layout of a context's first use.
void prepareContext(ContextState& state);

// GL 1.1's rule: a texture whose images are missing or inconsistent for its filter is as if
// texturing were off.
bool textureComplete(const ContextState& state);

} // namespace webglSubset

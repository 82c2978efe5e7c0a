// The GL 1.1 subset over WebGL 1: the fixed-function state of each WebGL context (matrix
// stacks, current colour and texture coordinate, 2D texturing and the textures' images), the
// vertices of each glBegin/glEnd pair drawn at its glEnd by one shader for colour x texture
// (GL_MODULATE), and the blend, depth and pixel state passed through to the context.
#include <GL/gl.h>
#include <GL/glu.h>
#include <emscripten/html5_webgl.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/gl11/immediate.h"
#include "platform/gl11/matrix.h"
#include "platform/gl11/webgl/webgl_calls.h"

namespace {

// Stack depths: GL's own minimum for the projection stack is 2 and for the modelview stack 32;
// both are given the larger one.
const int matrixStackDepth = 32;
// Attribute slots of the shader.
const GLuint positionSlot = 0;
// Bound to the attribute named colour before the program is linked, and used again when the
// pointers are set; both uses must agree.
const GLuint colourSlot = 1;
const GLuint texCoordSlot = 2;
const GLsizei vertexStride = sizeof(ImmediateVertex);
// Byte distance from the start of a vertex to its colour, which is read as four floats beginning
// at red.
const size_t colourOffset = offsetof(ImmediateVertex, red);
const size_t texCoordOffset = offsetof(ImmediateVertex, s);
// The first level that a mipmap chain can lack: above the 1 x 1 level of a 2^31 side.
const int maxTextureLevels = 32;

// The matrix multiplies from the left, so it must hold projection times modelview. Clamping at the
// vertices makes the interpolation run between colours that are already within 0 to 1.
const char* const vertexShaderSource = R"(
attribute vec3 position;
attribute vec4 colour;
attribute vec2 texCoord;
uniform mat4 modelViewProjection;
varying vec4 fragmentColour;
varying vec2 fragmentTexCoord;
void main() {
    gl_Position = modelViewProjection * vec4(position, 1.0);
    fragmentColour = clamp(colour, 0.0, 1.0);
    fragmentTexCoord = texCoord;
}
)";

// The two flags are uniforms so that one program serves all draws. In the premultiplied branch a
// channel of 100 with alpha 51 becomes 100 * 51 / 255 = 20, and alpha itself 51 * 51 / 255 = 10.2,
// rounded to 10, as the GL_SRC_ALPHA factor applies to alpha too.
const char* const fragmentShaderSource = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D picture;
uniform bool textured;
// Set for the additive blend (GL_SRC_ALPHA, GL_ONE), which WebGL then does as (GL_ONE, GL_ONE).
uniform bool premultiplied;
// The steps of an 8-bit colour channel.
const float colourSteps = 255.0;
varying vec4 fragmentColour;
varying vec2 fragmentTexCoord;
void main() {
    vec4 colour = fragmentColour;
    if (textured) {
        colour *= texture2D(picture, fragmentTexCoord);
    }
    if (premultiplied) {
        // A desktop GL blends an 8-bit colour buffer in its fixed point: source and alpha as
        // 8-bit values, their product rounded to 8 bits before the destination is added. The
        // product is made here, so that the addition is exact.
        vec4 source = floor(clamp(colour, 0.0, 1.0) * colourSteps + 0.5);
        colour = floor(source * source.a / colourSteps + 0.5) / colourSteps;
    }
    gl_FragColor = colour;
}
)";

// What GL 1.1 knows of a texture object: the sizes of its levels and its minification filter,
// from which it tells whether the texture is complete.
struct TextureRecord {
    // Indexed by mipmap level; 0 means that no image has been accepted for that level.
    int levelWidth[maxTextureLevels] = {};
    int levelHeight[maxTextureLevels] = {};
    // GL's default for a new texture. It needs mipmaps, so a texture with level 0 alone stays
    // incomplete until its filter is changed.
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
};

// The entry at top is the matrix in force; those above it are left over from earlier pushes and
// are overwritten before use.
struct MatrixStack {
    Matrix4 entries[matrixStackDepth];
    int top = 0;
};

// The state of one WebGL context as GL 1.1 sees it, made when the context is first used.
struct ContextState {
    GLuint program = 0;
    // Uniform locations start at -1, which the glUniform calls ignore; prepareContext looks up the
    // real ones.
    GLint matrixLocation = -1;
    GLint texturedLocation = -1;
    GLint premultipliedLocation = -1;
    GLuint vertexBuffer = 0;
    // Both index buffers are filled once in prepareContext and only read afterwards, while
    // vertexBuffer is refilled at each draw.
    GLuint quadIndexBuffer = 0;
    GLuint stripIndexBuffer = 0;
    MatrixStack modelView;
    MatrixStack projection;
    GLenum matrixMode = GL_MODELVIEW;
    // True from the start, so that the first draw sends a matrix even if the application never
    // sets one.
    bool matricesChanged = true;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float texCoord[2] = {0.0f, 0.0f};
    // Kept only here, as WebGL 1 has no switch for 2D texturing; the shader's textured uniform
    // stands in for it.
    bool texturing = false;
    bool blend = false;
    bool depthTest = false;
    // The last values sent to the shader, compared at each draw so that an unchanged uniform is
    // not sent again.
    bool lastTextured = false;
    // The blend factors as GL 1.1 was given them, and whether WebGL now has them or the
    // premultiplied form of the additive blend.
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    // False only while WebGL has (GL_ONE, GL_ONE) in place of the two factors above.
    bool blendPassed = true;
    bool lastPremultiplied = false;
    bool texturedUniformSet = false;
    // Name bound to GL_TEXTURE_2D, or 0 for none; textureComplete and the upload calls find their
    // record by it.
    GLuint boundTexture = 0;
    std::map<GLuint, TextureRecord> textures;
    GLenum error = GL_NO_ERROR;
    // The mode given to glBegin, meaningful from there until the draw in glEnd.
    GLenum primitive = 0;
    bool inBegin = false;
};

// A map's elements keep their address while others come and go, so current may point straight at
// one.
std::map<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE, ContextState> contexts;
// The state of the current context; null while none is current.
ContextState* current = nullptr;
// The handle that current was looked up for; 0 stands for no context, which agrees with the null
// pointer at the start.
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE currentHandle = 0;
// The vertices of the open glBegin, shared by all contexts (one pair is open at a time), and
// the indexed runs of its quads; both kept, so that a frame allocates only while they grow.
std::vector<ImmediateVertex> pending;
// Output of quadRuns for a single draw, filled anew by each indexed one.
std::vector<QuadRun> pendingRuns;

// GL keeps the first error until glGetError reads it.
void setError(ContextState& state, GLenum error) {
    // A later error is discarded until glGetError sets the field back to GL_NO_ERROR.
    if (state.error == GL_NO_ERROR) {
        state.error = error;
    }
}

// Passes the ownership of the new shader to the caller, which deletes it after linking.
GLuint compileShader(GLenum type, const char* source) {
    const GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

// Makes the indices for as many quads as maxIndexedVertices can hold: one for every 4 vertices, or
// in a strip one for every 2 after the first pair, so 12 vertices would give 3 quads or 5.
GLuint makeIndexBuffer(bool quadStrip) {
    std::vector<uint16_t> indices;
    if (quadStrip) {
        appendQuadStripTriangles(maxIndexedVertices / 2 - 1, indices);
    } else {
        appendQuadTriangles(maxIndexedVertices / 4, indices);
    }
    GLuint buffer = 0;
    emscripten_glGenBuffers(1, &buffer);
    // Replaces the element array binding, so drawIndexed binds its buffer again for every draw.
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    emscripten_glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                            static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                            indices.data(), GL_STATIC_DRAW);
    return buffer;
}

// The shader, the buffers and the attribute layout of a context's first use.
void prepareContext(ContextState& state) {
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexShaderSource);
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource);
    state.program = emscripten_glCreateProgram();
    emscripten_glAttachShader(state.program, vertexShader);
    emscripten_glAttachShader(state.program, fragmentShader);
    // Must come before the link, or the linker would choose the attribute slots itself.
    emscripten_glBindAttribLocation(state.program, positionSlot, "position");
    emscripten_glBindAttribLocation(state.program, colourSlot, "colour");
    emscripten_glBindAttribLocation(state.program, texCoordSlot, "texCoord");
    emscripten_glLinkProgram(state.program);
    emscripten_glDeleteShader(vertexShader);
    emscripten_glDeleteShader(fragmentShader);
    // The only program the context uses, so it stays in use, and its uniforms keep their values
    // between draws.
    emscripten_glUseProgram(state.program);
    state.matrixLocation = emscripten_glGetUniformLocation(state.program, "modelViewProjection");
    state.texturedLocation = emscripten_glGetUniformLocation(state.program, "textured");
    state.premultipliedLocation = emscripten_glGetUniformLocation(state.program, "premultiplied");
    emscripten_glUniform1i(state.premultipliedLocation, 0);
    // The sampler reads texture unit 0, the unit active by default, where glBindTexture puts its
    // texture.
    emscripten_glUniform1i(emscripten_glGetUniformLocation(state.program, "picture"), 0);
    state.quadIndexBuffer = makeIndexBuffer(false);
    state.stripIndexBuffer = makeIndexBuffer(true);
    emscripten_glGenBuffers(1, &state.vertexBuffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffer);
    // Enabled once for good: the draws change only the pointers, never which arrays are on.
    emscripten_glEnableVertexAttribArray(positionSlot);
    emscripten_glEnableVertexAttribArray(colourSlot);
    emscripten_glEnableVertexAttribArray(texCoordSlot);
    state.modelView.entries[0] = identityMatrix();
    state.projection.entries[0] = identityMatrix();
}

// Follows the current WebGL context: a context met for the first time gets its state, and the
// states of contexts that are gone are let go. False while no context is current.
bool follow() {
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = emscripten_webgl_get_current_context();
    // The usual case ends here, without a search of the map.
    if (handle == currentHandle) {
        return current != nullptr;
    }
    // Swept only when the current context changes. erase gives back the next iterator, so the loop
    // goes on past the removed entry. The new handle is spared even if its context is lost, as it
    // is about to be used.
    for (auto it = contexts.begin(); it != contexts.end();) {
        it = emscripten_is_webgl_context_lost(it->first) && it->first != handle ? contexts.erase(it)
                                                                                : std::next(it);
    }
    currentHandle = handle;
    // Cleared before the lookup, since the sweep may have erased the state it pointed to.
    current = nullptr;
    if (handle == 0) {
        return false;
    }
    auto found = contexts.find(handle);
    if (found == contexts.end()) {
        // Inserted first and prepared in place, so the names and locations land in the stored
        // state and not in a copy.
        found = contexts.emplace(handle, ContextState()).first;
        prepareContext(found->second);
    }
    current = &found->second;
    return true;
}

// The context's state for a call that GL refuses between glBegin and glEnd; null when the call
// is to be dropped.
ContextState* outsideBegin() {
    if (!follow()) {
        return nullptr;
    }
    // GL_INVALID_OPERATION is recorded here for every caller, which therefore only has to return
    // on null.
    if (current->inBegin) {
        setError(*current, GL_INVALID_OPERATION);
        return nullptr;
    }
    return current;
}

// glMatrixMode lets only two modes through, so whatever is not the projection is the modelview.
MatrixStack& currentStack(ContextState& state) {
    return state.matrixMode == GL_PROJECTION ? state.projection : state.modelView;
}

Matrix4& currentMatrix(ContextState& state) {
    MatrixStack& stack = currentStack(state);
    return stack.entries[stack.top];
}

// The new matrix goes on the right, so the transformation given last reaches the vertex first:
// after glTranslatef by 5 and glScalef by 2, x = 1 becomes 2 * 1 + 5 = 7.
void multiplyCurrent(const Matrix4& by) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    Matrix4& matrix = currentMatrix(*state);
    matrix = multiplyMatrices(matrix, by);
    state->matricesChanged = true;
}

bool isPowerOfTwo(GLsizei side) {
    // A power of two has a single bit set, so taking away 1 clears it: 8 & 7 is 0, but 6 & 5 is 4.
    // The first test rules out 0 and negative sides.
    return side > 0 && (side & (side - 1)) == 0;
}

// The two filters named here read level 0 alone; every other value counts as one that needs the
// whole chain.
bool usesMipmaps(GLint minFilter) {
    return minFilter != GL_NEAREST && minFilter != GL_LINEAR;
}

// GL 1.1's rule: a texture whose images are missing or inconsistent for its filter is as if
// texturing were off.
bool textureComplete(const ContextState& state) {
    if (state.boundTexture == 0) {
        return false;
    }
    const auto found = state.textures.find(state.boundTexture);
    if (found == state.textures.end()) {
        return false;
    }
    const TextureRecord& record = found->second;
    int width = record.levelWidth[0], height = record.levelHeight[0];
    // Without an image at level 0 no filter can work.
    if (width == 0 || height == 0) {
        return false;
    }
    if (!usesMipmaps(record.minFilter)) {
        return true;
    }
    // Each side halves down to 1 and stays there: 8 x 2 needs levels of 4 x 1, 2 x 1 and 1 x 1.
    // The level is tested before the arrays are read, so the index stays in range. A 1 x 1 texture
    // skips the loop.
    for (int level = 1; width > 1 || height > 1; ++level) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        if (level >= maxTextureLevels || record.levelWidth[level] != width ||
            record.levelHeight[level] != height) {
            return false;
        }
    }
    return true;
}

// The base format GL 1.1 makes of an internal format, or 0 for one the subset does not take.
GLenum baseFormat(GLint internalFormat) {
    // The numbers 1 to 4 are GL 1.0's component counts, still valid as internal formats in GL 1.1.
    // Sized formats such as GL_RGBA8 fall to the default, and glTexImage2D refuses them.
    switch (internalFormat) {
    case 1:
    case GL_LUMINANCE:
        return GL_LUMINANCE;
    case 2:
    case GL_LUMINANCE_ALPHA:
        return GL_LUMINANCE_ALPHA;
    case 3:
    case GL_RGB:
        return GL_RGB;
    case 4:
    case GL_RGBA:
        return GL_RGBA;
    case GL_ALPHA:
        return GL_ALPHA;
    default:
        return 0;
    }
}

// Expects the vertices in the bound array buffer. The index buffer covers a limited number of
// vertices, so quadRuns cuts the list into runs that each start again at index 0.
void drawIndexed(ContextState& state, bool quadStrip) {
    quadRuns(static_cast<int>(pending.size()), quadStrip, pendingRuns);
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                            quadStrip ? state.stripIndexBuffer : state.quadIndexBuffer);
    for (const QuadRun& run : pendingRuns) {
        // Moving all three pointers by this offset makes index 0 mean the first vertex of the run.
        const size_t base = static_cast<size_t>(run.firstVertex) * sizeof(ImmediateVertex);
        emscripten_glVertexAttribPointer(positionSlot, 3, GL_FLOAT, GL_FALSE, vertexStride,
                                         reinterpret_cast<const void*>(base));
        emscripten_glVertexAttribPointer(colourSlot, 4, GL_FLOAT, GL_FALSE, vertexStride,
                                         reinterpret_cast<const void*>(base + colourOffset));
        emscripten_glVertexAttribPointer(texCoordSlot, 2, GL_FLOAT, GL_FALSE, vertexStride,
                                         reinterpret_cast<const void*>(base + texCoordOffset));
        // Two triangles of three indices for each quad: 5 quads take 30.
        emscripten_glDrawElements(GL_TRIANGLES, run.quadCount * 6, GL_UNSIGNED_SHORT, nullptr);
    }
}

// Draws the collected vertices with the state of this moment.
void drawPending(ContextState& state) {
    const GLenum mode = state.primitive == GL_POLYGON ? GL_TRIANGLE_FAN : state.primitive;
    // An empty pair draws nothing and leaves the change flags for the next draw.
    if (pending.empty()) {
        return;
    }
    // Both stacks feed one uniform, so a change to either means a new product.
    if (state.matricesChanged) {
        const Matrix4 combined = multiplyMatrices(state.projection.entries[state.projection.top],
                                                  state.modelView.entries[state.modelView.top]);
        emscripten_glUniformMatrix4fv(state.matrixLocation, 1, GL_FALSE, combined.m);
        state.matricesChanged = false;
    }
    // Decided at each draw, because an upload, a new filter or another bound texture can change
    // the answer since the last one.
    const bool textured = state.texturing && textureComplete(state);
    const bool premultiplied =
        state.blend && state.blendSource == GL_SRC_ALPHA && state.blendDestination == GL_ONE;
    // Sent before drawing together with the blend factors below: the shader's multiplication by
    // alpha and WebGL's (GL_ONE, GL_ONE) are right only as a pair.
    if (premultiplied != state.lastPremultiplied) {
        emscripten_glUniform1i(state.premultipliedLocation, premultiplied ? 1 : 0);
        state.lastPremultiplied = premultiplied;
    }
    // After glBlendFunc(GL_SRC_ALPHA, GL_ONE) with blending on, the first draw switches to
    // (GL_ONE, GL_ONE) and later ones skip both branches. Once the factors change or blending goes
    // off, the application's factors are in force again.
    if (premultiplied && state.blendPassed) {
        emscripten_glBlendFunc(GL_ONE, GL_ONE);
        state.blendPassed = false;
    } else if (!premultiplied && !state.blendPassed) {
        emscripten_glBlendFunc(state.blendSource, state.blendDestination);
        state.blendPassed = true;
    }
    if (!state.texturedUniformSet || textured != state.lastTextured) {
        emscripten_glUniform1i(state.texturedLocation, textured ? 1 : 0);
        state.lastTextured = textured;
        state.texturedUniformSet = true;
    }
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffer);
    // Replaces the buffer's whole content, so nothing of the previous draw has to be kept.
    emscripten_glBufferData(GL_ARRAY_BUFFER,
                            static_cast<GLsizeiptr>(pending.size() * sizeof(ImmediateVertex)),
                            pending.data(), GL_STREAM_DRAW);
    if (mode == GL_QUADS || mode == GL_QUAD_STRIP) {
        drawIndexed(state, mode == GL_QUAD_STRIP);
        return;
    }
    emscripten_glVertexAttribPointer(positionSlot, 3, GL_FLOAT, GL_FALSE, vertexStride, nullptr);
    emscripten_glVertexAttribPointer(colourSlot, 4, GL_FLOAT, GL_FALSE, vertexStride,
                                     reinterpret_cast<const void*>(colourOffset));
    emscripten_glVertexAttribPointer(texCoordSlot, 2, GL_FLOAT, GL_FALSE, vertexStride,
                                     reinterpret_cast<const void*>(texCoordOffset));
    emscripten_glDrawArrays(mode, 0, static_cast<GLsizei>(pending.size()));
}

void appendVertex(float x, float y, float z) {
    // Relies on glBegin having set current through follow, which spares a call to the browser for
    // every vertex.
    if (current == nullptr || !current->inBegin) {
        return;
    }
    const ContextState& state = *current;
    // The order of the values must follow the fields of ImmediateVertex: position, colour, then
    // texture coordinate.
    pending.push_back({x, y, z, state.colour[0], state.colour[1], state.colour[2], state.colour[3],
                       state.texCoord[0], state.texCoord[1]});
}

// A state switch that the subset passes to WebGL and remembers for glIsEnabled.
bool* passedCapability(ContextState& state, GLenum cap) {
    // Gives a pointer into the state, so that setting and querying share one list of names; null
    // marks a name that is refused.
    switch (cap) {
    case GL_BLEND:
        return &state.blend;
    case GL_DEPTH_TEST:
        return &state.depthTest;
    default:
        return nullptr;
    }
}

void setCapability(GLenum cap, bool on) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    // Not passed on, since WebGL would refuse GL_TEXTURE_2D as a capability; the flag takes effect
    // at the next draw.
    if (cap == GL_TEXTURE_2D) {
        state->texturing = on;
        return;
    }
    bool* passed = passedCapability(*state, cap);
    if (passed == nullptr) {
        // Lighting, alpha test, culling and the rest are not part of the subset.
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    *passed = on;
    if (on) {
        emscripten_glEnable(cap);
    } else {
        emscripten_glDisable(cap);
    }
}

} // namespace

extern "C" {

void glEnable(GLenum cap) {
    setCapability(cap, true);
}

void glDisable(GLenum cap) {
    setCapability(cap, false);
}

GLboolean glIsEnabled(GLenum cap) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return GL_FALSE;
    }
    // Answered from the remembered flags, without a query to the browser.
    if (cap == GL_TEXTURE_2D) {
        return state->texturing ? GL_TRUE : GL_FALSE;
    }
    bool* passed = passedCapability(*state, cap);
    if (passed == nullptr) {
        setError(*state, GL_INVALID_ENUM);
        return GL_FALSE;
    }
    return *passed ? GL_TRUE : GL_FALSE;
}

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    emscripten_glBlendFunc(sfactor, dfactor);
    state->blendSource = sfactor;
    state->blendDestination = dfactor;
    // WebGL has just been given these factors, which undoes any (GL_ONE, GL_ONE) set by a draw;
    // the next draw decides afresh.
    state->blendPassed = true;
}

void glDepthFunc(GLenum func) {
    if (outsideBegin() != nullptr) {
        emscripten_glDepthFunc(func);
    }
}

void glDepthMask(GLboolean flag) {
    if (outsideBegin() != nullptr) {
        emscripten_glDepthMask(flag);
    }
}

void glShadeModel(GLenum mode) {
    ContextState* state = outsideBegin();
    // Smooth shading is what the shader does; flat shading is not part of the subset.
    if (state != nullptr && mode != GL_SMOOTH) {
        // GL_FLAT is a valid name for something refused here, so it gets a different error from an
        // unknown value.
        setError(*state, mode == GL_FLAT ? GL_INVALID_OPERATION : GL_INVALID_ENUM);
    }
}

void glHint(GLenum target, GLenum mode) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    // Every WebGL context interpolates with perspective correction: the hint is met as given.
    if (target != GL_PERSPECTIVE_CORRECTION_HINT ||
        (mode != GL_FASTEST && mode != GL_NICEST && mode != GL_DONT_CARE)) {
        setError(*state, GL_INVALID_ENUM);
    }
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (outsideBegin() != nullptr) {
        emscripten_glViewport(x, y, width, height);
    }
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    if (outsideBegin() != nullptr) {
        emscripten_glClearColor(red, green, blue, alpha);
    }
}

void glClearDepth(GLclampd depth) {
    if (outsideBegin() != nullptr) {
        // GL ES takes the depth as a float, so the double is narrowed.
        emscripten_glClearDepthf(static_cast<GLfloat>(depth));
    }
}

void glClear(GLbitfield mask) {
    if (outsideBegin() != nullptr) {
        emscripten_glClear(mask);
    }
}

GLenum glGetError(void) {
    if (!follow()) {
        return GL_NO_ERROR;
    }
    const GLenum own = current->error;
    // Cleared before WebGL is asked, so that setError below can take its error. If the subset
    // holds GL_INVALID_ENUM and WebGL GL_INVALID_VALUE, this call returns the first and the next
    // call the second.
    current->error = GL_NO_ERROR;
    const GLenum passed = emscripten_glGetError();
    if (own != GL_NO_ERROR) {
        if (passed != GL_NO_ERROR) {
            setError(*current, passed);
        }
        return own;
    }
    return passed;
}

// params needs room for the largest answer asked for: 16 floats for a matrix, 4 for a colour,
// texture coordinate or viewport.
void glGetFloatv(GLenum pname, GLfloat* params) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    switch (pname) {
    case GL_MODELVIEW_MATRIX:
        std::memcpy(params, state->modelView.entries[state->modelView.top].m, sizeof(Matrix4));
        return;
    case GL_PROJECTION_MATRIX:
        std::memcpy(params, state->projection.entries[state->projection.top].m, sizeof(Matrix4));
        return;
    case GL_CURRENT_COLOR:
        std::memcpy(params, state->colour, sizeof(state->colour));
        return;
    case GL_CURRENT_TEXTURE_COORDS:
        // Only s and t are stored; r and q are the 0 and 1 that GL gives a two-part coordinate.
        params[0] = state->texCoord[0];
        params[1] = state->texCoord[1];
        params[2] = 0.0f;
        params[3] = 1.0f;
        return;
    case GL_COLOR_CLEAR_VALUE:
    case GL_DEPTH_CLEAR_VALUE:
        emscripten_glGetFloatv(pname, params);
        return;
    default:
        break;
    }
    // The remaining names are left to the integer query, which also records the error for an
    // unknown one. The viewport has four values, the others one.
    GLint values[4] = {};
    glGetIntegerv(pname, values);
    const int count = pname == GL_VIEWPORT ? 4 : 1;
    for (int i = 0; i < count; ++i) {
        params[i] = static_cast<GLfloat>(values[i]);
    }
}

void glGetIntegerv(GLenum pname, GLint* params) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    switch (pname) {
    case GL_MATRIX_MODE:
        *params = static_cast<GLint>(state->matrixMode);
        return;
    // top is an index, so a stack that was never pushed reports a depth of 1.
    case GL_MODELVIEW_STACK_DEPTH:
        *params = state->modelView.top + 1;
        return;
    case GL_PROJECTION_STACK_DEPTH:
        *params = state->projection.top + 1;
        return;
    // Both stacks have the same array size, hence the same limit.
    case GL_MAX_MODELVIEW_STACK_DEPTH:
    case GL_MAX_PROJECTION_STACK_DEPTH:
        *params = matrixStackDepth;
        return;
    case GL_TEXTURE_BINDING_2D:
        *params = static_cast<GLint>(state->boundTexture);
        return;
    case GL_SHADE_MODEL:
        *params = GL_SMOOTH;
        return;
    case GL_BLEND_SRC:
        emscripten_glGetIntegerv(GL_BLEND_SRC_RGB, params);
        return;
    case GL_BLEND_DST:
        emscripten_glGetIntegerv(GL_BLEND_DST_RGB, params);
        return;
    // Held by WebGL alone, so it is asked directly; GL_VIEWPORT writes four values to params, the
    // others one.
    case GL_VIEWPORT:
    case GL_DEPTH_FUNC:
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
    case GL_MAX_TEXTURE_SIZE:
        emscripten_glGetIntegerv(pname, params);
        return;
    default:
        setError(*state, GL_INVALID_ENUM);
        return;
    }
}

void glPixelStorei(GLenum pname, GLint param) {
    if (outsideBegin() != nullptr) {
        emscripten_glPixelStorei(pname, param);
    }
}

void glFlush(void) {
    if (outsideBegin() != nullptr) {
        emscripten_glFlush();
    }
}

void glFinish(void) {
    if (outsideBegin() != nullptr) {
        emscripten_glFinish();
    }
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  GLvoid* pixels) {
    if (outsideBegin() != nullptr) {
        emscripten_glReadPixels(x, y, width, height, format, type, pixels);
    }
}

void glMatrixMode(GLenum mode) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    // The texture matrix is not part of the subset.
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION) {
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    state->matrixMode = mode;
}

void glLoadIdentity(void) {
    // Leaves the check for an open pair and the change flag to glLoadMatrixf.
    glLoadMatrixf(identityMatrix().m);
}

void glLoadMatrixf(const GLfloat* m) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    // m is in column-major order, as in GL, which lets drawPending send the product without
    // transposing it.
    std::memcpy(currentMatrix(*state).m, m, sizeof(Matrix4));
    state->matricesChanged = true;
}

void glMultMatrixf(const GLfloat* m) {
    Matrix4 by;
    std::memcpy(by.m, m, sizeof(Matrix4));
    multiplyCurrent(by);
}

void glMultMatrixd(const GLdouble* m) {
    Matrix4 by;
    // The matrices are kept in floats, so each element is narrowed before multiplying.
    for (int i = 0; i < 16; ++i) {
        by.m[i] = static_cast<float>(m[i]);
    }
    multiplyCurrent(by);
}

void glPushMatrix(void) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    MatrixStack& stack = currentStack(*state);
    // With 32 entries, top may reach 31: the 31st push succeeds and the next is an overflow that
    // changes nothing.
    if (stack.top + 1 >= matrixStackDepth) {
        setError(*state, GL_STACK_OVERFLOW);
        return;
    }
    // The new top equals the old one, so the product sent to the shader still holds and
    // matricesChanged is left alone.
    stack.entries[stack.top + 1] = stack.entries[stack.top];
    ++stack.top;
}

void glPopMatrix(void) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    MatrixStack& stack = currentStack(*state);
    // The bottom entry can never be popped, so there is always a current matrix.
    if (stack.top == 0) {
        setError(*state, GL_STACK_UNDERFLOW);
        return;
    }
    --stack.top;
    // The uncovered matrix may differ from the one last sent.
    state->matricesChanged = true;
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    multiplyCurrent(translationMatrix(x, y, z));
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    multiplyCurrent(rotationMatrix(angle, x, y, z));
}

void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    multiplyCurrent(scaleMatrix(x, y, z));
}

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
             GLdouble zFar) {
    Matrix4 ortho;
    // Bounds that orthoMatrix refuses leave the stack unchanged. Inside an open pair outsideBegin
    // records its own error and gives null, so GL_INVALID_VALUE is not added.
    if (!orthoMatrix(left, right, bottom, top, zNear, zFar, ortho)) {
        if (ContextState* state = outsideBegin()) {
            setError(*state, GL_INVALID_VALUE);
        }
        return;
    }
    multiplyCurrent(ortho);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    Matrix4 perspective;
    // Refused arguments leave the matrix as it is and record no error.
    if (perspectiveMatrix(fovy, aspect, zNear, zFar, perspective)) {
        multiplyCurrent(perspective);
    }
}

void glBegin(GLenum mode) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    // Compared as unsigned, so everything above the last mode, GL_POLYGON, is refused in one test
    // and the pair is not opened.
    if (mode > GL_POLYGON) {
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    state->inBegin = true;
    state->primitive = mode;
    pending.clear();
}

void glEnd(void) {
    if (!follow()) {
        return;
    }
    if (!current->inBegin) {
        setError(*current, GL_INVALID_OPERATION);
        return;
    }
    // From here glVertex calls are dropped until the next glBegin, whether or not the draw has
    // anything to show.
    current->inBegin = false;
    drawPending(*current);
    // Empties the list but keeps its memory for the next pair.
    pending.clear();
}

void glVertex2f(GLfloat x, GLfloat y) {
    appendVertex(x, y, 0.0f);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    appendVertex(x, y, z);
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    // Inside a pair the cached context is used as it stands; elsewhere follow may switch to
    // another context's state first.
    if ((current == nullptr || !current->inBegin) && !follow()) {
        return;
    }
    current->colour[0] = red;
    current->colour[1] = green;
    current->colour[2] = blue;
    current->colour[3] = alpha;
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    // Sets alpha to 1 as well, so an alpha from an earlier glColor4f does not carry over.
    glColor4f(red, green, blue, 1.0f);
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    if ((current == nullptr || !current->inBegin) && !follow()) {
        return;
    }
    current->texCoord[0] = s;
    current->texCoord[1] = t;
}

void glGenTextures(GLsizei n, GLuint* textures) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (n < 0) {
        setError(*state, GL_INVALID_VALUE);
        return;
    }
    // The names get no record yet; glBindTexture makes one at the first binding.
    emscripten_glGenTextures(n, textures);
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (n < 0) {
        setError(*state, GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        // Dropping the record matters because the name can be handed out again, and the new
        // texture must not inherit old sizes or filter. Erasing an unknown name or 0 does nothing.
        state->textures.erase(textures[i]);
        if (textures[i] == state->boundTexture) {
            // GL goes back to texture 0 when the bound texture is deleted, so later draws count as
            // untextured.
            state->boundTexture = 0;
        }
    }
    emscripten_glDeleteTextures(n, textures);
}

void glBindTexture(GLenum target, GLuint texture) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (target != GL_TEXTURE_2D) {
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    emscripten_glBindTexture(GL_TEXTURE_2D, texture);
    state->boundTexture = texture;
    // Only the first binding makes a record; binding again keeps the sizes and filter known so
    // far. Texture 0 has none, so textureComplete turns it down.
    if (texture != 0 && state->textures.find(texture) == state->textures.end()) {
        state->textures.emplace(texture, TextureRecord());
    }
}

void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (target != GL_TEXTURE_2D) {
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    // GL 1.1's clamp reaches the border colour only through linear filtering between the edge
    // texel and the border; the subset has no border and clamps to the edge.
    if ((pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) && param == GL_CLAMP) {
        param = GL_CLAMP_TO_EDGE;
    }
    // The filter is remembered as well as passed on, since it decides whether textureComplete asks
    // for the whole mipmap chain.
    if (pname == GL_TEXTURE_MIN_FILTER && state->boundTexture != 0) {
        state->textures[state->boundTexture].minFilter = param;
    }
    emscripten_glTexParameteri(GL_TEXTURE_2D, pname, param);
}

void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    if (target != GL_TEXTURE_2D) {
        setError(*state, GL_INVALID_ENUM);
        return;
    }
    // GL 1.1 takes power-of-two sides alone; the subset has no border.
    if (level < 0 || level >= maxTextureLevels || border != 0 || !isPowerOfTwo(width) ||
        !isPowerOfTwo(height)) {
        setError(*state, GL_INVALID_VALUE);
        return;
    }
    const GLenum base = baseFormat(internalformat);
    if (base == 0) {
        setError(*state, GL_INVALID_VALUE);
        return;
    }
    // WebGL stores a texture in the format of its data: a conversion between the two is not
    // part of the subset.
    if (base != format) {
        setError(*state, GL_INVALID_OPERATION);
        return;
    }
    // Sends format as the internal format too, as WebGL 1 requires them to be equal: an internal
    // format of 3 with GL_RGB data goes out as GL_RGB.
    emscripten_glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format), width, height, 0,
                            format, type, pixels);
    // A refused upload leaves the level as it was; its error stays for glGetError.
    const GLenum uploadError = emscripten_glGetError();
    // Reading the error took it away from WebGL, so it is stored for the application's next
    // glGetError.
    if (uploadError != GL_NO_ERROR) {
        setError(*state, uploadError);
        return;
    }
    // Sizes are recorded only after an accepted upload, so textureComplete never counts a refused
    // image.
    if (state->boundTexture != 0) {
        TextureRecord& record = state->textures[state->boundTexture];
        record.levelWidth[level] = width;
        record.levelHeight[level] = height;
    }
}

} // extern "C"

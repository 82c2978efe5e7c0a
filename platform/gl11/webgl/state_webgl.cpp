// The GL 1.1 subset over WebGL 1: the state of each WebGL context and the current one, errors,
// capabilities, blend, depth and pixel state passed through, the matrix stacks and the queries.
#include <emscripten/html5_webgl.h>

#include <cstring>
#include <map>

#include "platform/gl11/webgl/context_state_webgl.h"
#include "platform/gl11/webgl/calls_webgl.h"

namespace webglSubset {

// State record of the context that follow() last saw as current, or null when there was none. It
// points into the contexts map, so that map owns it, and it is up to date only after follow() or
// outsideBegin() has run.
ContextState* current = nullptr;

namespace {

// Keeps one record per context, so switching away and back finds the matrices, flags and pending
// error as they were left. Map nodes do not move, so inserting a context or erasing another one
// leaves current valid.
std::map<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE, ContextState> contexts;
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE currentHandle = 0;

} // namespace

// Keeps the first error and drops later ones until glGetError clears it, as GL does:
// GL_INVALID_ENUM followed by GL_STACK_OVERFLOW reports GL_INVALID_ENUM.
void setError(ContextState& state, GLenum error) {
    if (state.error == GL_NO_ERROR) {
        state.error = error;
    }
}

// Brings current into line with the context Emscripten has current, and returns false when there
// is none. The application may switch contexts without telling this code, so the entry points get
// here first, mostly through outsideBegin(). An unchanged handle takes the short way out.
bool follow() {
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = emscripten_webgl_get_current_context();
    if (handle == currentHandle) {
        return current != nullptr;
    }
    // A switch is also the moment to drop the records of lost contexts. The new handle is spared
    // even if lost, and erase() returns the next iterator, so the loop carries on without touching
    // a freed node.
    for (auto it = contexts.begin(); it != contexts.end();) {
        it = emscripten_is_webgl_context_lost(it->first) && it->first != handle ? contexts.erase(it)
                                                                                : std::next(it);
    }
    currentHandle = handle;
    // Cleared before the early return, because the record it pointed to may just have been erased.
    current = nullptr;
    if (handle == 0) {
        return false;
    }
    auto found = contexts.find(handle);
    // A context seen for the first time gets a default record, and prepareContext runs once for
    // it, on the record already stored in the map.
    if (found == contexts.end()) {
        found = contexts.emplace(handle, ContextState()).first;
        prepareContext(found->second);
    }
    current = &found->second;
    return true;
}

// The gate for calls that GL forbids between glBegin and glEnd. Null means that the caller must do
// nothing more: either no context is current, or GL_INVALID_OPERATION has already been recorded
// here.
ContextState* outsideBegin() {
    if (!follow()) {
        return nullptr;
    }
    if (current->inBegin) {
        setError(*current, GL_INVALID_OPERATION);
        return nullptr;
    }
    return current;
}

} // namespace webglSubset

using namespace webglSubset;

namespace {

// Treats any mode but GL_PROJECTION as modelview, which holds because glMatrixMode stores no third
// mode.
MatrixStack& currentStack(ContextState& state) {
    return state.matrixMode == GL_PROJECTION ? state.projection : state.modelView;
}

// The reference leads straight into the stack, so whoever writes through it must also set
// matricesChanged.
Matrix4& currentMatrix(ContextState& state) {
    MatrixStack& stack = currentStack(state);
    return stack.entries[stack.top];
}

void multiplyCurrent(const Matrix4& by) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    Matrix4& matrix = currentMatrix(*state);
    // The current matrix is the left factor, as GL's order requires: after glTranslatef and then
    // glRotatef, a vertex is rotated first and translated second.
    matrix = multiplyMatrices(matrix, by);
    state->matricesChanged = true;
}

// A state switch that the subset passes to WebGL and remembers for glIsEnabled.
bool* passedCapability(ContextState& state, GLenum cap) {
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
    // Texturing is a fixed-function switch that WebGL 1 does not know; passing it to glEnable
    // would only raise GL_INVALID_ENUM. It is therefore kept in the state alone.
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

// Answers from the remembered flags without asking WebGL, which works as long as setCapability is
// the one place that changes them.
GLboolean glIsEnabled(GLenum cap) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return GL_FALSE;
    }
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
    state->blendPassed = true;
}

void glDepthFunc(GLenum func) {
    // Here, as in the other plain pass-through calls, the argument is left for WebGL to check; an
    // error it raises comes out later through glGetError.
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
        // GL_FLAT is a valid GL name that the subset cannot honour, so it gets a different error
        // from a value that is no shade model at all.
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
        // WebGL takes the clear depth as a float, so the double is narrowed.
        emscripten_glClearDepthf(static_cast<GLfloat>(depth));
    }
}

void glClear(GLbitfield mask) {
    if (outsideBegin() != nullptr) {
        emscripten_glClear(mask);
    }
}

GLenum glGetError(void) {
    // Uses follow() and not outsideBegin(), so asking for the error does not itself record one
    // inside glBegin.
    if (!follow()) {
        return GL_NO_ERROR;
    }
    const GLenum own = current->error;
    current->error = GL_NO_ERROR;
    const GLenum passed = emscripten_glGetError();
    // Two sources can each hold an error. With GL_INVALID_ENUM recorded here and GL_INVALID_VALUE
    // pending in WebGL, this call returns the first and stores the second, which the next call
    // returns.
    if (own != GL_NO_ERROR) {
        if (passed != GL_NO_ERROR) {
            setError(*current, passed);
        }
        return own;
    }
    return passed;
}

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
        // Only two coordinates are stored; the other two are GL's defaults, r = 0 and q = 1.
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
    GLint values[4] = {};
    // Names not handled above are read as integers and converted. Only GL_VIEWPORT yields four
    // values, so params needs room for just one with the others.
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
    // top is an index from 0 while GL counts entries, so a stack with nothing pushed reports a
    // depth of 1.
    case GL_MODELVIEW_STACK_DEPTH:
        *params = state->modelView.top + 1;
        return;
    case GL_PROJECTION_STACK_DEPTH:
        *params = state->projection.top + 1;
        return;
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
    // WebGL 1 has no single blend factor query, only separate RGB and alpha ones. glBlendFunc sets
    // both alike, so the RGB factor answers for the pair.
    case GL_BLEND_SRC:
        emscripten_glGetIntegerv(GL_BLEND_SRC_RGB, params);
        return;
    case GL_BLEND_DST:
        emscripten_glGetIntegerv(GL_BLEND_DST_RGB, params);
        return;
    // WebGL holds these values itself, so they are read back from it rather than from a copy in
    // the state.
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
    // A pointer into the returned matrix is enough, since glLoadMatrixf copies the values before
    // this statement ends.
    glLoadMatrixf(identityMatrix().m);
}

void glLoadMatrixf(const GLfloat* m) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    std::memcpy(currentMatrix(*state).m, m, sizeof(Matrix4));
    state->matricesChanged = true;
}

void glMultMatrixf(const GLfloat* m) {
    // The caller's sixteen values are copied before the context check, so m must be readable even
    // when the call is then refused.
    Matrix4 by;
    std::memcpy(by.m, m, sizeof(Matrix4));
    multiplyCurrent(by);
}

void glMultMatrixd(const GLdouble* m) {
    Matrix4 by;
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
    // The highest usable index is matrixStackDepth - 1. A push that would pass it records the
    // error and leaves the stack unchanged.
    if (stack.top + 1 >= matrixStackDepth) {
        setError(*state, GL_STACK_OVERFLOW);
        return;
    }
    // The new top is a copy of the old one, so the current matrix keeps its value and
    // matricesChanged need not be set.
    stack.entries[stack.top + 1] = stack.entries[stack.top];
    ++stack.top;
}

void glPopMatrix(void) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    MatrixStack& stack = currentStack(*state);
    // The bottom entry can't be popped, so top never falls below 0 and there is always a current
    // matrix.
    if (stack.top == 0) {
        setError(*state, GL_STACK_UNDERFLOW);
        return;
    }
    --stack.top;
    // The uncovered entry may differ from the one just dropped, so a pop counts as a change where
    // a push does not.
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
    if (!orthoMatrix(left, right, bottom, top, zNear, zFar, ortho)) {
        // Inside glBegin, outsideBegin() records GL_INVALID_OPERATION and returns null, so
        // GL_INVALID_VALUE is added only when the arguments are the sole problem.
        if (ContextState* state = outsideBegin()) {
            setError(*state, GL_INVALID_VALUE);
        }
        return;
    }
    multiplyCurrent(ortho);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    Matrix4 perspective;
    // When perspectiveMatrix returns false, the current matrix stays as it was and no GL error is
    // recorded, unlike in glOrtho.
    if (perspectiveMatrix(fovy, aspect, zNear, zFar, perspective)) {
        multiplyCurrent(perspective);
    }
}

} // extern "C"

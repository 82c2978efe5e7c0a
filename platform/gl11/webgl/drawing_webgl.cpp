// The GL 1.1 subset's immediate mode over WebGL 1: the vertices of each glBegin/glEnd pair,
// with the current colour and texture coordinate, drawn at its glEnd with the state of that moment.
#include <vector>

#include "platform/gl11/webgl/context_state_webgl.h"
#include "platform/gl11/webgl/calls_webgl.h"

using namespace webglSubset;

namespace {

// The vertices of the open glBegin, shared by all contexts (one pair is open at a time), and
// the indexed runs of its quads; both kept, so that a frame allocates only while they grow.
std::vector<ImmediateVertex> pending;
// Refilled by quadRuns on each indexed draw; it holds nothing that must last from one draw to the
// next.
std::vector<QuadRun> pendingRuns;

// WebGL has no quads, so each is drawn as two triangles through a prebuilt index buffer. The
// indices are 16-bit and count from 0, so a long list is split into runs. The vertex buffer must
// already be bound and filled.
void drawIndexed(ContextState& state, bool quadStrip) {
    quadRuns(static_cast<int>(pending.size()), quadStrip, pendingRuns);
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                            quadStrip ? state.stripIndexBuffer : state.quadIndexBuffer);
    for (const QuadRun& run : pendingRuns) {
        // glDrawElements has no base vertex here, so the attribute pointers move instead: for a
        // run whose firstVertex is 8, index 0 then reads vertex 8.
        const size_t base = static_cast<size_t>(run.firstVertex) * sizeof(ImmediateVertex);
        emscripten_glVertexAttribPointer(positionSlot, 3, GL_FLOAT, GL_FALSE, vertexStride,
                                         reinterpret_cast<const void*>(base));
        emscripten_glVertexAttribPointer(colourSlot, 4, GL_FLOAT, GL_FALSE, vertexStride,
                                         reinterpret_cast<const void*>(base + colourOffset));
        emscripten_glVertexAttribPointer(texCoordSlot, 2, GL_FLOAT, GL_FALSE, vertexStride,
                                         reinterpret_cast<const void*>(base + texCoordOffset));
        // Six indices make the two triangles of a quad, so a run of 3 quads draws 18 indices from
        // the start of the buffer.
        emscripten_glDrawElements(GL_TRIANGLES, run.quadCount * 6, GL_UNSIGNED_SHORT, nullptr);
    }
}

// Draws the collected vertices with the state of this moment.
void drawPending(ContextState& state) {
    // WebGL has no polygon mode; a fan around the first vertex covers the same area for the convex
    // polygons GL allows.
    const GLenum mode = state.primitive == GL_POLYGON ? GL_TRIANGLE_FAN : state.primitive;
    // Leaving before the state is passed on loses nothing: the change flags stay set for the next
    // draw that has vertices.
    if (pending.empty()) {
        return;
    }
    // The projection stands on the left, so a vertex goes through the modelview matrix first. The
    // product is sent only after a matrix change, as the uniform keeps its value in the program.
    if (state.matricesChanged) {
        const Matrix4 combined = multiplyMatrices(state.projection.entries[state.projection.top],
                                                  state.modelView.entries[state.modelView.top]);
        emscripten_glUniformMatrix4fv(state.matrixLocation, 1, GL_FALSE, combined.m);
        state.matricesChanged = false;
    }
    const bool textured = state.texturing && textureComplete(state);
    const bool premultiplied =
        state.blend && state.blendSource == GL_SRC_ALPHA && state.blendDestination == GL_ONE;
    if (premultiplied != state.lastPremultiplied) {
        emscripten_glUniform1i(state.premultipliedLocation, premultiplied ? 1 : 0);
        state.lastPremultiplied = premultiplied;
    }
    // The additive blend has the shader multiply by alpha, so WebGL must only add. The
    // application's own factors go back at the first draw that no longer needs this, for example
    // after glDisable(GL_BLEND).
    if (premultiplied && state.blendPassed) {
        emscripten_glBlendFunc(GL_ONE, GL_ONE);
        state.blendPassed = false;
    } else if (!premultiplied && !state.blendPassed) {
        emscripten_glBlendFunc(state.blendSource, state.blendDestination);
        state.blendPassed = true;
    }
    // The first draw sends the uniform whatever its value, since lastTextured does not yet tell
    // what WebGL has.
    if (!state.texturedUniformSet || textured != state.lastTextured) {
        emscripten_glUniform1i(state.texturedLocation, textured ? 1 : 0);
        state.lastTextured = textured;
        state.texturedUniformSet = true;
    }
    // Bound before the attribute pointers are set, because each pointer refers to the buffer bound
    // at that moment.
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffer);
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
    // Reads the cached context without asking the browser for each vertex. A vertex outside a pair
    // is dropped with no error.
    if (current == nullptr || !current->inBegin) {
        return;
    }
    const ContextState& state = *current;
    // Colour and texture coordinate are copied into the vertex, so a later glColor4f changes only
    // the vertices after it.
    pending.push_back({x, y, z, state.colour[0], state.colour[1], state.colour[2], state.colour[3],
                       state.texCoord[0], state.texCoord[1]});
}

} // namespace

extern "C" {

void glBegin(GLenum mode) {
    ContextState* state = outsideBegin();
    if (state == nullptr) {
        return;
    }
    // The modes run from GL_POINTS, 0, to GL_POLYGON, 9, so one comparison on the unsigned value
    // finds an unknown one.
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
    // Cleared before drawing, so the pair is closed even when there are no vertices to draw.
    current->inBegin = false;
    drawPending(*current);
    pending.clear();
}

void glVertex2f(GLfloat x, GLfloat y) {
    appendVertex(x, y, 0.0f);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    appendVertex(x, y, z);
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    // Allowed inside a pair, where the cached context serves; outside one, follow first finds the
    // current context. The values are stored unclamped, as the shader clamps them.
    if ((current == nullptr || !current->inBegin) && !follow()) {
        return;
    }
    current->colour[0] = red;
    current->colour[1] = green;
    current->colour[2] = blue;
    current->colour[3] = alpha;
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    glColor4f(red, green, blue, 1.0f);
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    if ((current == nullptr || !current->inBegin) && !follow()) {
        return;
    }
    current->texCoord[0] = s;
    current->texCoord[1] = t;
}

} // extern "C"

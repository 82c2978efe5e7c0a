// The shader of the GL 1.1 subset over WebGL 1, one program for colour x texture (GL_MODULATE),
// and what a context holds from its first use: the program, the index buffers of quads.
#include <cstdint>
#include <vector>

#include "platform/gl11/webgl/context_state_webgl.h"
#include "platform/gl11/webgl/calls_webgl.h"

namespace webglSubset {

namespace {

// Attribute and uniform names must match the strings in prepareContext. Colours are clamped at
// each vertex, before interpolation, so a red of 2.0 fades from 1.0 and not from 2.0.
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

// With premultiplied set, the blend's multiplication by alpha happens here in 8-bit steps: a
// channel of 200 with alpha 128 gives 200 * 128 / 255 = 100.39, rounded to 100, and WebGL then
// adds 100 / 255 to the destination. Without textured, the interpolated colour is used alone.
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

// The null length makes GL read the source up to its null character. The caller owns the shader
// and deletes it.
GLuint compileShader(GLenum type, const char* source) {
    const GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

// Fills a buffer once with indices for the longest run, which shorter runs share by drawing fewer
// of them. With 8 vertices, separate quads would number 8 / 4 = 2 and a strip's 8 / 2 - 1 = 3,
// since each quad after the first adds two vertices.
GLuint makeIndexBuffer(bool quadStrip) {
    std::vector<uint16_t> indices;
    if (quadStrip) {
        appendQuadStripTriangles(maxIndexedVertices / 2 - 1, indices);
    } else {
        appendQuadTriangles(maxIndexedVertices / 4, indices);
    }
    GLuint buffer = 0;
    emscripten_glGenBuffers(1, &buffer);
    // The buffer stays bound on return, so a draw has to bind the one it needs.
    emscripten_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    emscripten_glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                            static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                            indices.data(), GL_STATIC_DRAW);
    return buffer;
}

} // namespace

// Works on whichever WebGL context is current, so that must be the one the state belongs to.
void prepareContext(ContextState& state) {
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexShaderSource);
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource);
    state.program = emscripten_glCreateProgram();
    emscripten_glAttachShader(state.program, vertexShader);
    emscripten_glAttachShader(state.program, fragmentShader);
    // The slots are fixed before linking, as a link is what puts them into effect.
    emscripten_glBindAttribLocation(state.program, positionSlot, "position");
    emscripten_glBindAttribLocation(state.program, colourSlot, "colour");
    emscripten_glBindAttribLocation(state.program, texCoordSlot, "texCoord");
    emscripten_glLinkProgram(state.program);
    // Once linked, the program keeps what it needs, so the shaders' names can go.
    emscripten_glDeleteShader(vertexShader);
    emscripten_glDeleteShader(fragmentShader);
    // Uniforms are set on the program in use, so this comes before the first glUniform call.
    emscripten_glUseProgram(state.program);
    state.matrixLocation = emscripten_glGetUniformLocation(state.program, "modelViewProjection");
    state.texturedLocation = emscripten_glGetUniformLocation(state.program, "textured");
    state.premultipliedLocation = emscripten_glGetUniformLocation(state.program, "premultiplied");
    // Matches the initial false of lastPremultiplied, from which drawPending tells whether to send
    // a new value.
    emscripten_glUniform1i(state.premultipliedLocation, 0);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(state.program, "picture"), 0);
    state.quadIndexBuffer = makeIndexBuffer(false);
    state.stripIndexBuffer = makeIndexBuffer(true);
    emscripten_glGenBuffers(1, &state.vertexBuffer);
    emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.vertexBuffer);
    emscripten_glEnableVertexAttribArray(positionSlot);
    emscripten_glEnableVertexAttribArray(colourSlot);
    emscripten_glEnableVertexAttribArray(texCoordSlot);
    // Only the bottom entry needs a value: a push fills the others before they are read.
    state.modelView.entries[0] = identityMatrix();
    state.projection.entries[0] = identityMatrix();
}

} // namespace webglSubset

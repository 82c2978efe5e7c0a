// The WebGL 1 calls the GL 1.1 subset draws with: the browser's GL ES 2 entry points under the
// names that leave glEnable and the rest to the subset itself. Only the subset's backend
// includes this.
#pragma once

#include <GLES2/gl2.h>

extern "C" {
// The declarations have C linkage, so these names must match the library's symbols exactly; a
// misspelt one shows up only when linking.
void emscripten_glAttachShader(GLuint program, GLuint shader);
// Takes effect at the next link of the program, so it has to come before emscripten_glLinkProgram.
void emscripten_glBindAttribLocation(GLuint program, GLuint index, const GLchar* name);
void emscripten_glBindBuffer(GLenum target, GLuint buffer);
void emscripten_glBindTexture(GLenum target, GLuint texture);
void emscripten_glBlendFunc(GLenum sfactor, GLenum dfactor);
void emscripten_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void emscripten_glClear(GLbitfield mask);
void emscripten_glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void emscripten_glClearDepthf(GLfloat depth);
void emscripten_glCompileShader(GLuint shader);
GLuint emscripten_glCreateProgram(void);
GLuint emscripten_glCreateShader(GLenum type);
// A shader still attached to a program is only marked here and lives on until the program lets it
// go.
void emscripten_glDeleteShader(GLuint shader);
void emscripten_glDeleteTextures(GLsizei n, const GLuint* textures);
void emscripten_glDepthFunc(GLenum func);
void emscripten_glDepthMask(GLboolean flag);
void emscripten_glDisable(GLenum cap);
void emscripten_glDrawArrays(GLenum mode, GLint first, GLsizei count);
// The indices come from the bound element array buffer: the last argument is a byte offset into
// it, and null means its start.
void emscripten_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void emscripten_glEnable(GLenum cap);
void emscripten_glEnableVertexAttribArray(GLuint index);
void emscripten_glFinish(void);
void emscripten_glFlush(void);
void emscripten_glGenBuffers(GLsizei n, GLuint* buffers);
void emscripten_glGenTextures(GLsizei n, GLuint* textures);
// Reading an error also clears it, so a caller that wants to report it later has to keep it.
GLenum emscripten_glGetError(void);
void emscripten_glGetFloatv(GLenum pname, GLfloat* data);
void emscripten_glGetIntegerv(GLenum pname, GLint* data);
GLint emscripten_glGetUniformLocation(GLuint program, const GLchar* name);
void emscripten_glLinkProgram(GLuint program);
void emscripten_glPixelStorei(GLenum pname, GLint param);
void emscripten_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, void* pixels);
// With a null length, each string must end in a null character.
void emscripten_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string,
                               const GLint* length);
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels);
void emscripten_glTexParameteri(GLenum target, GLenum pname, GLint param);
void emscripten_glUniform1i(GLint location, GLint v0);
// WebGL 1 refuses GL_TRUE for transpose, so the matrix must already be in column-major order.
void emscripten_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                   const GLfloat* value);
void emscripten_glUseProgram(GLuint program);
// The pointer is a byte offset into the buffer bound to GL_ARRAY_BUFFER at this call; binding
// another buffer afterwards does not move the attribute.
void emscripten_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                      GLsizei stride, const void* pointer);
void emscripten_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
}

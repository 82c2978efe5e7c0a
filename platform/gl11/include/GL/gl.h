// OpenGL 1.1 as the web build offers it: the types, numbers and calls of the subset that the
// show, its picture loader and their tests use, drawn over WebGL 1 by platform/gl11/.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Declares a fixed-function GL interface with C linkage, so that C and C++ sources can share it.
// State calls and the matrix stacks set up how things are drawn, and vertices sent between glBegin
// and glEnd take the colour and texture coordinate current at that moment. Constants are plain
// macros whose meaning depends on the parameter they are passed to. Errors are not returned by the
// calls themselves but are collected through glGetError.
typedef unsigned int GLenum;
// One byte wide, unlike GLenum and GLint, so arrays of the two cannot be interchanged.
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
typedef unsigned int GLuint;
typedef int GLsizei;
typedef float GLfloat;
// The clamp types are ordinary floating-point types; the range 0 to 1 is not enforced by the
// compiler.
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;

#define GL_FALSE 0
#define GL_TRUE 1

// Primitives of glBegin.
#define GL_POINTS 0x0000
#define GL_LINES 0x0001
#define GL_LINE_LOOP 0x0002
#define GL_LINE_STRIP 0x0003
#define GL_TRIANGLES 0x0004
#define GL_TRIANGLE_STRIP 0x0005
#define GL_TRIANGLE_FAN 0x0006
// WebGL has no such primitive, nor GL_QUAD_STRIP; quadRuns and the two append functions of
// immediate.h turn both into indexed triangles.
#define GL_QUADS 0x0007
#define GL_QUAD_STRIP 0x0008
#define GL_POLYGON 0x0009

// Errors.
#define GL_NO_ERROR 0
#define GL_INVALID_ENUM 0x0500
#define GL_INVALID_VALUE 0x0501
#define GL_INVALID_OPERATION 0x0502
#define GL_STACK_OVERFLOW 0x0503
#define GL_STACK_UNDERFLOW 0x0504
#define GL_OUT_OF_MEMORY 0x0505

// Buffers of glClear.
#define GL_DEPTH_BUFFER_BIT 0x00000100
// The clear masks are separate bits, to be joined with |: colour and depth together are
// 0x00004100.
#define GL_STENCIL_BUFFER_BIT 0x00000400
#define GL_COLOR_BUFFER_BIT 0x00004000

// Capabilities.
#define GL_CULL_FACE 0x0B44
#define GL_LIGHTING 0x0B50
#define GL_DEPTH_TEST 0x0B71
#define GL_ALPHA_TEST 0x0BC0
#define GL_DITHER 0x0BD0
#define GL_BLEND 0x0BE2
#define GL_SCISSOR_TEST 0x0C11
#define GL_TEXTURE_2D 0x0DE1

// Depth and blend functions.
#define GL_NEVER 0x0200
#define GL_LESS 0x0201
#define GL_EQUAL 0x0202
#define GL_LEQUAL 0x0203
#define GL_GREATER 0x0204
#define GL_NOTEQUAL 0x0205
#define GL_GEQUAL 0x0206
#define GL_ALWAYS 0x0207
// Small values are shared between groups: 0 is also GL_POINTS, GL_NO_ERROR and GL_FALSE, and 1 is
// also GL_LINES and GL_TRUE. A number alone therefore does not tell which constant was meant.
#define GL_ZERO 0
#define GL_ONE 1
#define GL_SRC_COLOR 0x0300
#define GL_ONE_MINUS_SRC_COLOR 0x0301
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_DST_ALPHA 0x0304
#define GL_ONE_MINUS_DST_ALPHA 0x0305
#define GL_DST_COLOR 0x0306
#define GL_ONE_MINUS_DST_COLOR 0x0307
#define GL_SRC_ALPHA_SATURATE 0x0308

// Matrices.
#define GL_MATRIX_MODE 0x0BA0
// The matrix modes choose which stack the matrix calls below work on.
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_TEXTURE 0x1702
#define GL_MODELVIEW_STACK_DEPTH 0x0BA3
#define GL_PROJECTION_STACK_DEPTH 0x0BA4
// A matrix query writes 16 values in column-major order, so the caller's array must hold all of
// them.
#define GL_MODELVIEW_MATRIX 0x0BA6
#define GL_PROJECTION_MATRIX 0x0BA7

// Shading and hints.
#define GL_FLAT 0x1D00
#define GL_SMOOTH 0x1D01
#define GL_SHADE_MODEL 0x0B54
#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50
#define GL_DONT_CARE 0x1100
#define GL_FASTEST 0x1101
#define GL_NICEST 0x1102

// State queries.
#define GL_CURRENT_COLOR 0x0B00
#define GL_CURRENT_TEXTURE_COORDS 0x0B03
// Writes four integers: x, y, width and height.
#define GL_VIEWPORT 0x0BA2
#define GL_DEPTH_FUNC 0x0B74
#define GL_DEPTH_CLEAR_VALUE 0x0B73
#define GL_COLOR_CLEAR_VALUE 0x0C22
#define GL_BLEND_DST 0x0BE0
#define GL_BLEND_SRC 0x0BE1
// Alignment of pixel rows in client memory, for uploads here and for glReadPixels with
// GL_PACK_ALIGNMENT; GL starts both at 4.
#define GL_UNPACK_ALIGNMENT 0x0CF5
#define GL_PACK_ALIGNMENT 0x0D05
#define GL_MAX_TEXTURE_SIZE 0x0D33
#define GL_MAX_MODELVIEW_STACK_DEPTH 0x0D36
#define GL_MAX_PROJECTION_STACK_DEPTH 0x0D38
#define GL_TEXTURE_BINDING_2D 0x8069
#define GL_VENDOR 0x1F00
#define GL_RENDERER 0x1F01
#define GL_VERSION 0x1F02
#define GL_EXTENSIONS 0x1F03

// Pixel data.
#define GL_UNSIGNED_BYTE 0x1401
#define GL_FLOAT 0x1406
#define GL_ALPHA 0x1906
#define GL_RGB 0x1907
#define GL_RGBA 0x1908
#define GL_LUMINANCE 0x1909
#define GL_LUMINANCE_ALPHA 0x190A

// Textures.
#define GL_TEXTURE_ENV 0x2300
#define GL_TEXTURE_ENV_MODE 0x2200
#define GL_MODULATE 0x2100
#define GL_NEAREST 0x2600
#define GL_LINEAR 0x2601
// The four mipmap filters are valid for GL_TEXTURE_MIN_FILTER but not for GL_TEXTURE_MAG_FILTER.
#define GL_NEAREST_MIPMAP_NEAREST 0x2700
#define GL_LINEAR_MIPMAP_NEAREST 0x2701
#define GL_NEAREST_MIPMAP_LINEAR 0x2702
#define GL_LINEAR_MIPMAP_LINEAR 0x2703
#define GL_TEXTURE_MAG_FILTER 0x2800
#define GL_TEXTURE_MIN_FILTER 0x2801
#define GL_TEXTURE_WRAP_S 0x2802
#define GL_TEXTURE_WRAP_T 0x2803
#define GL_CLAMP 0x2900
#define GL_REPEAT 0x2901
// Came into GL after 1.1, with version 1.2. Unlike GL_CLAMP it never blends in the border colour.
#define GL_CLAMP_TO_EDGE 0x812F

// State.
void glEnable(GLenum cap);
void glDisable(GLenum cap);
GLboolean glIsEnabled(GLenum cap);
void glBlendFunc(GLenum sfactor, GLenum dfactor);
void glDepthFunc(GLenum func);
void glDepthMask(GLboolean flag);
void glShadeModel(GLenum mode);
void glHint(GLenum target, GLenum mode);
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void glClearDepth(GLclampd depth);
void glClear(GLbitfield mask);
// Reading an error also clears it, so a check made after several calls cannot tell which of them
// failed.
GLenum glGetError(void);
void glGetIntegerv(GLenum pname, GLint* params);
void glGetFloatv(GLenum pname, GLfloat* params);
void glPixelStorei(GLenum pname, GLint param);
void glFlush(void);
void glFinish(void);
// x and y count from the lower left corner, and the bottom row is written first. pixels must have
// room for the rows including their alignment padding.
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  GLvoid* pixels);

// Matrices.
void glMatrixMode(GLenum mode);
void glLoadIdentity(void);
// Pushes and pops must balance within each matrix mode; popping the last matrix is
// GL_STACK_UNDERFLOW.
void glPushMatrix(void);
void glPopMatrix(void);
void glLoadMatrixf(const GLfloat* m);
// Multiplies on the right, as do glTranslatef, glRotatef, glScalef and glOrtho, so the transform
// issued last reaches the vertices first.
void glMultMatrixf(const GLfloat* m);
void glMultMatrixd(const GLdouble* m);
void glTranslatef(GLfloat x, GLfloat y, GLfloat z);
// The angle is in degrees, counterclockwise when looking from the tip of the axis towards the
// origin.
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void glScalef(GLfloat x, GLfloat y, GLfloat z);
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
             GLdouble zFar);

// Immediate mode.
void glBegin(GLenum mode);
// Between glBegin and glEnd only vertex calls such as glVertex, glColor and glTexCoord are
// allowed; a state or matrix call there is GL_INVALID_OPERATION.
void glEnd(void);
void glVertex2f(GLfloat x, GLfloat y);
void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
// Sets alpha to 1 as well, so an earlier glColor4f leaves no transparency behind.
void glColor3f(GLfloat red, GLfloat green, GLfloat blue);
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
// Must come before the glVertex call it is meant for, since the vertex takes the coordinate
// current at that time.
void glTexCoord2f(GLfloat s, GLfloat t);

// Textures.
void glGenTextures(GLsizei n, GLuint* textures);
// Names of 0 are ignored, and deleting the bound texture puts the binding back to 0.
void glDeleteTextures(GLsizei n, const GLuint* textures);
void glBindTexture(GLenum target, GLuint texture);
void glTexParameteri(GLenum target, GLenum pname, GLint param);
// Loads into the texture currently bound to target. A null pixels reserves the storage without
// defining its contents.
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels);

#ifdef __cplusplus
}
#endif

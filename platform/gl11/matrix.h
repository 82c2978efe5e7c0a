// The fixed-function transform arithmetic of the GL 1.1 subset: 4 x 4 single-precision
// matrices in GL's column-major order and the operations of glTranslate, glRotate, glScale,
// glOrtho and glMultMatrix, each done in single precision as a desktop GL does it.
#pragma once

struct Matrix4 {
    float m[16]; // column-major: m[column * 4 + row]
};

Matrix4 identityMatrix();
// a x b: b applied first, as glMultMatrix multiplies the current matrix a by b on the right.
Matrix4 multiplyMatrices(const Matrix4& a, const Matrix4& b);
Matrix4 translationMatrix(float x, float y, float z);
// A rotation by angleDegrees about the axis (x, y, z), which need not be of unit length; a null
// axis gives the identity.
Matrix4 rotationMatrix(float angleDegrees, float x, float y, float z);
Matrix4 scaleMatrix(float x, float y, float z);
// The parallel projection of glOrtho; false (and no matrix) when left = right, bottom = top or
// near = far, which GL refuses with GL_INVALID_VALUE.
bool orthoMatrix(double left, double right, double bottom, double top, double zNear, double zFar,
                 Matrix4& out);
// The perspective projection of gluPerspective, built in double precision as GLU builds it and
// rounded to single precision once; false (and no matrix) for a null depth range, a sine of 0
// or an aspect of 0, where GLU leaves the matrix unchanged.
bool perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar, Matrix4& out);

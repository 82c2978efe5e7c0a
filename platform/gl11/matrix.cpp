// The fixed-function transform arithmetic: every product and sum in single precision, in the
// order of a desktop GL's matrix code, so that the browser's vertices land where the native
// ones do.
#include "platform/gl11/matrix.h"

#include <cmath>

namespace {

// Builds and multiplies the 4 x 4 matrices of the transform calls. The builders return a matrix of
// their own, which multiplyMatrices joins to the current one; the two projections report unusable
// arguments through a false result and leave out untouched. Rotation angles and the perspective
// terms are worked out in double and then rounded to float. Regrouping the float expressions can
// change the last bit of a result, so their order matters.
const double degreesToRadians = 3.14159265358979323846 / 180.0;

// Takes row before column, as in written mathematics, while the storage is column-major: row 0,
// column 3 is m[12], the x translation.
float& at(Matrix4& matrix, int row, int column) {
    return matrix.m[column * 4 + row];
}

} // namespace

Matrix4 identityMatrix() {
    Matrix4 out = {};
    for (int i = 0; i < 4; ++i) {
        at(out, i, i) = 1.0f;
    }
    return out;
}

// The product goes into a local matrix, so the result may be assigned to a or b. Each element is
// row of a times column of b, and a scale a with a translation b gives a scaled translation: scale
// 2 with x = 3 puts 6 in m[12].
Matrix4 multiplyMatrices(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int row = 0; row < 4; ++row) {
        const float a0 = a.m[row], a1 = a.m[4 + row], a2 = a.m[8 + row], a3 = a.m[12 + row];
        for (int column = 0; column < 4; ++column) {
            const float* bc = &b.m[column * 4];
            out.m[column * 4 + row] = a0 * bc[0] + a1 * bc[1] + a2 * bc[2] + a3 * bc[3];
        }
    }
    return out;
}

Matrix4 translationMatrix(float x, float y, float z) {
    Matrix4 out = identityMatrix();
    at(out, 0, 3) = x;
    at(out, 1, 3) = y;
    at(out, 2, 3) = z;
    return out;
}

// The three single-axis cases need just the sign of the axis: 90 degrees about (0, 0, -2) makes sz
// = -1, a clockwise quarter turn. Other axes are normalised and go through the general formula.
Matrix4 rotationMatrix(float angleDegrees, float x, float y, float z) {
    // The constant is a double, so the angle is converted and its sine taken in double before the
    // one rounding to float.
    const float s = static_cast<float>(std::sin(angleDegrees * degreesToRadians));
    const float c = static_cast<float>(std::cos(angleDegrees * degreesToRadians));
    Matrix4 out = identityMatrix();
    // The axis-aligned turns are exact in their zero entries.
    if (x == 0.0f && y == 0.0f && z != 0.0f) {
        const float sz = z < 0.0f ? -s : s;
        at(out, 0, 0) = c;
        at(out, 1, 1) = c;
        at(out, 0, 1) = -sz;
        at(out, 1, 0) = sz;
        return out;
    }
    if (x == 0.0f && z == 0.0f && y != 0.0f) {
        const float sy = y < 0.0f ? -s : s;
        at(out, 0, 0) = c;
        at(out, 2, 2) = c;
        at(out, 0, 2) = sy;
        at(out, 2, 0) = -sy;
        return out;
    }
    if (y == 0.0f && z == 0.0f && x != 0.0f) {
        const float sx = x < 0.0f ? -s : s;
        at(out, 1, 1) = c;
        at(out, 2, 2) = c;
        at(out, 1, 2) = -sx;
        at(out, 2, 1) = sx;
        return out;
    }
    const float length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length also ends here; out is still the identity at this
    // point.
    if (!(length > 0.0f)) {
        return out;
    }
    x /= length;
    y /= length;
    z /= length;
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, yz = y * z, zx = z * x;
    const float xs = x * s, ys = y * s, zs = z * s;
    const float oneMinusC = 1.0f - c;
    // Each entry is (1 - c) times a product of axis components, plus c on the diagonal or plus or
    // minus a component times s off it. Mirrored entries differ in the sign of the s term, which
    // sets the direction of the turn.
    at(out, 0, 0) = (oneMinusC * xx) + c;
    at(out, 0, 1) = (oneMinusC * xy) - zs;
    at(out, 0, 2) = (oneMinusC * zx) + ys;
    at(out, 1, 0) = (oneMinusC * xy) + zs;
    at(out, 1, 1) = (oneMinusC * yy) + c;
    at(out, 1, 2) = (oneMinusC * yz) - xs;
    at(out, 2, 0) = (oneMinusC * zx) - ys;
    at(out, 2, 1) = (oneMinusC * yz) + xs;
    at(out, 2, 2) = (oneMinusC * zz) + c;
    return out;
}

Matrix4 scaleMatrix(float x, float y, float z) {
    Matrix4 out = identityMatrix();
    at(out, 0, 0) = x;
    at(out, 1, 1) = y;
    at(out, 2, 2) = z;
    return out;
}

bool orthoMatrix(double left, double right, double bottom, double top, double zNear, double zFar,
                 Matrix4& out) {
    if (left == right || bottom == top || zNear == zFar) {
        return false;
    }
    const float l = static_cast<float>(left), r = static_cast<float>(right);
    const float b = static_cast<float>(bottom), t = static_cast<float>(top);
    const float n = static_cast<float>(zNear), f = static_cast<float>(zFar);
    out = identityMatrix();
    // Maps each range to -1 to 1. With left 0 and right 640 the scale is 2 / 640 and the offset
    // -1, so x = 640 lands on 1. Bottom 480 and top 0 give a negative y scale, which puts y = 0 at
    // the top.
    at(out, 0, 0) = 2.0f / (r - l);
    at(out, 0, 3) = -(r + l) / (r - l);
    at(out, 1, 1) = 2.0f / (t - b);
    at(out, 1, 3) = -(t + b) / (t - b);
    // The minus sign is there because the eye looks down the negative z axis: z = -near maps to -1
    // and z = -far to 1.
    at(out, 2, 2) = -2.0f / (f - n);
    at(out, 2, 3) = -(f + n) / (f - n);
    return true;
}

bool perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar, Matrix4& out) {
    // Half the field of view, because the cotangent relates the distance to half the height of the
    // view.
    const double radians = fovyDegrees / 2.0 * degreesToRadians;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    if (deltaZ == 0.0 || sine == 0.0 || aspect == 0.0) {
        return false;
    }
    const double cotangent = std::cos(radians) / sine;
    // Starts from zeros, not the identity: the element at (3, 3) has to stay 0 so that w comes
    // from z alone.
    out = {};
    at(out, 0, 0) = static_cast<float>(cotangent / aspect);
    at(out, 1, 1) = static_cast<float>(cotangent);
    at(out, 2, 2) = static_cast<float>(-(zFar + zNear) / deltaZ);
    // Makes w equal to -z, the divisor that shrinks distant things. With near 1 and far 3 the
    // depth row is -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    at(out, 3, 2) = -1.0f;
    at(out, 2, 3) = static_cast<float>(-2.0 * zNear * zFar / deltaZ);
    return true;
}

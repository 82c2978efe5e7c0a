// The ribbon layer as GL receives it: the strip, its colour and the state left behind, checked
// against the curve and fade formulas worked out here on their own.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "media/music.h"
#include "show/ribbons.h"
#include "show/timeline.h"
#include "tests/support/gl_test.h"

namespace {

enum class CallKind { begin, end, colour, vertex };

struct GlCall {
    CallKind kind;
    GLenum mode;
    float value[4];
};

bool capturing = false;
std::vector<GlCall> captured;
// glRotatef calls (angle, axis x, y, z), kept apart from the strip's calls.
std::vector<std::vector<float>> capturedRotations;

void record(CallKind kind, GLenum mode, float a, float b, float c, float d) {
    if (capturing) {
        captured.push_back(GlCall{kind, mode, {a, b, c, d}});
    }
}

} // namespace

// The linker sends the layer's calls here (see ribbons.cmake); each is recorded, then made.
extern "C" {
void __real_glBegin(GLenum mode);
void __real_glEnd();
void __real_glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void __real_glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void __real_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);

void __wrap_glBegin(GLenum mode) {
    record(CallKind::begin, mode, 0, 0, 0, 0);
    __real_glBegin(mode);
}
void __wrap_glEnd() {
    record(CallKind::end, 0, 0, 0, 0, 0);
    __real_glEnd();
}
void __wrap_glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    record(CallKind::colour, 0, r, g, b, a);
    __real_glColor4f(r, g, b, a);
}
void __wrap_glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    record(CallKind::vertex, 0, x, y, z, 0);
    __real_glVertex3f(x, y, z);
}
void __wrap_glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (capturing) {
        capturedRotations.push_back({angle, x, y, z});
    }
    __real_glRotatef(angle, x, y, z);
}
}

namespace {

struct Row {
    bool red;
    float startMs, fadeOutMs, xAmplitude, yAmplitude, zAmplitude;
};

// The show's eighteen rows, numbered 1 to 18 below.
const Row rows[18] = {
    {false, 5000, 25000, 8, 86, 38},   {false, 20000, 35000, 20, 35, 14},
    {false, 30000, 45000, 32, 30, 20}, {false, 40000, 55000, 20, 36, 12},
    {false, 50000, 65000, 8, 50, 17},  {false, 60000, 75000, 20, 35, 12},
    {false, 70000, 85000, 10, 30, 8},  {false, 80000, 95000, 20, 40, 14},
    {false, 90000, 92000, 7, 16, 10},  {true, 5000, 25000, 8, 86, 38},
    {true, 20000, 35000, 20, 35, 14},  {true, 30000, 45000, 18, 27, 7},
    {true, 40000, 55000, 20, 36, 10},  {true, 50000, 65000, 25, 12, 26},
    {true, 60000, 75000, 80, 25, 12},  {true, 70000, 85000, 50, 30, 8},
    {true, 80000, 95000, 20, 10, 8},   {true, 90000, 92000, 70, 16, 10},
};

const Row& row(int number) {
    return rows[number - 1];
}

struct Vertex {
    float x, y, z;
};

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

bool sameBits(const Vertex& a, const Vertex& b) {
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
}

// The window of the curve parameter for a row at show time t, and its walk in steps of the
// single 0.02, added up in double from the tail while below the head.
std::vector<double> curveParameters(const Row& r, float t) {
    const double elapsed = double(t) - double(r.startMs);
    const double tailRate = r.red ? double(0.0125f) : double(0.01f);
    const double tailBehind = r.red ? 30.0 : 50.0;
    const double head = elapsed * double(0.01f);
    std::vector<double> us;
    for (double u = elapsed * tailRate - tailBehind; u < head; u += double(0.02f)) {
        us.push_back(u);
    }
    return us;
}

// The top of the band at u. θ = u π / 30; the single-rounded θ feeds every multiple but 3θ.
Vertex curveTop(const Row& r, double u) {
    const double theta = u * (M_PI / 30.0);
    const double single = static_cast<float>(theta);
    double x = std::cos(3.0 * theta);
    x += std::cos(single);
    x *= r.xAmplitude;
    x += std::cos(2.0 * single);
    x += std::cos(4.0 * single);
    double y = r.yAmplitude * std::sin(single);
    y += 10.0 * std::sin(3.0 * theta);
    double z = std::sin(2.5 * single) * std::sin(3.0 * theta);
    z *= r.zAmplitude;
    z += 4.0 * std::sin(4.0 * single);
    z -= 2.0 * std::sin(6.0 * single);
    return Vertex{float(x), float(y), float(z)};
}

// Four vertices per step: top, bottom, top, bottom; the bottom is 2 below the rounded top.
std::vector<Vertex> expectedStrip(const Row& r, float t) {
    std::vector<Vertex> strip;
    for (double u : curveParameters(r, t)) {
        const Vertex top = curveTop(r, u);
        const Vertex bottom = {top.x, float(double(top.y) - 2.0), top.z};
        strip.insert(strip.end(), {top, bottom, top, bottom});
    }
    return strip;
}

class RibbonTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        captured.clear();
        capturedRotations.clear();
    }

    // Draws one row at show time t through the layer's entry point for its variant.
    void draw(const Row& r, float t) {
        showTimeMs = t;
        capturing = true;
        if (r.red) {
            drawRedRibbon(r.startMs, r.fadeOutMs, r.xAmplitude, r.yAmplitude, r.zAmplitude);
        } else {
            drawGreyRibbon(r.startMs, r.fadeOutMs, r.xAmplitude, r.yAmplitude, r.zAmplitude);
        }
        capturing = false;
    }

    std::vector<Vertex> capturedVertices() {
        std::vector<Vertex> vertices;
        for (const GlCall& call : captured) {
            if (call.kind == CallKind::vertex) {
                vertices.push_back(Vertex{call.value[0], call.value[1], call.value[2]});
            }
        }
        return vertices;
    }
};

TEST_F(RibbonTest, ScheduleHoldsTheShowsRowsInDrawOrder) {
    for (int n = 1; n <= 18; ++n) {
        SCOPED_TRACE(::testing::Message() << "row " << n);
        const RibbonRow& actual = ribbonSchedule[n - 1];
        EXPECT_EQ(actual.variant, row(n).red ? redRibbon : greyRibbon);
        EXPECT_EQ(actual.startMs, row(n).startMs);
        EXPECT_EQ(actual.fadeOutMs, row(n).fadeOutMs);
        EXPECT_EQ(actual.xAmplitude, row(n).xAmplitude);
        EXPECT_EQ(actual.yAmplitude, row(n).yAmplitude);
        EXPECT_EQ(actual.zAmplitude, row(n).zAmplitude);
    }
}

const int noStrip = -1;
const int anyCount = -2;

struct StripCase {
    int row;
    float t;
    int vertices; // noStrip: nothing at all is sent
    float alpha;
};

// Calls in order: the colour with its alpha, one quad strip, the white reset.
TEST_F(RibbonTest, StripSizeAndAlphaFollowTheWindowAndTheFades) {
    const float alphaAfterOneMs = float(1.0 / 5000.0);
    const float alphaOneMsBeforeGone = float(1.0 - double(float(0.998)));
    // Both fades under way: single((1 - single(10 / 500)) * single(2010 / 5000)).
    const float alphaBothFading = float((1.0 - double(float(0.02))) * double(float(0.402)));
    const StripCase cases[] = {
        {1, 5000, noStrip, 0},
        {10, 4000, noStrip, 0},
        {1, 5001, 4 * 2501, alphaAfterOneMs},
        {10, 5001, 4 * 1500, alphaAfterOneMs},
        {1, 10000, 4 * 2501, 1.0f},
        {1, 25499, 4 * 2501, alphaOneMsBeforeGone},
        {1, 25500, 0, 0.0f},
        {1, 95500, 0, 0.0f},
        {10, 5000 + 11999, 4, 1.0f},
        {10, 5000 + 12000, 0, 1.0f},
        {17, 80000 + 12000, 0, 1.0f},
        {9, 92000, 4 * 2501, float(0.4)},
        {18, 92000, anyCount, float(0.4)},
        {9, 92010, 4 * 2501, alphaBothFading},
        {18, 92500, 0, 0.0f},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " at " << c.t << " ms");
        captured.clear();
        draw(row(c.row), c.t);
        if (c.vertices == noStrip) {
            EXPECT_TRUE(captured.empty());
            continue;
        }
        ASSERT_GE(captured.size(), 4u);
        const GlCall& colour = captured.front();
        ASSERT_EQ(colour.kind, CallKind::colour);
        const float red = row(c.row).red ? 0.7f : 0.6f;
        const float other = row(c.row).red ? 0.0f : 0.6f;
        EXPECT_EQ(colour.value[0], red);
        EXPECT_EQ(colour.value[1], other);
        EXPECT_EQ(colour.value[2], other);
        EXPECT_EQ(bits(colour.value[3]), bits(c.alpha)) << colour.value[3] << " vs " << c.alpha;
        EXPECT_EQ(captured[1].kind, CallKind::begin);
        EXPECT_EQ(captured[1].mode, GLenum(GL_QUAD_STRIP));
        const size_t vertexCount = captured.size() - 4;
        if (c.vertices != anyCount) {
            EXPECT_EQ(vertexCount, size_t(c.vertices));
        }
        for (size_t i = 2; i < 2 + vertexCount; ++i) {
            ASSERT_EQ(captured[i].kind, CallKind::vertex) << "call " << i;
        }
        EXPECT_EQ(captured[captured.size() - 2].kind, CallKind::end);
        const GlCall& reset = captured.back();
        ASSERT_EQ(reset.kind, CallKind::colour);
        for (float channel : reset.value) {
            EXPECT_EQ(channel, 1.0f);
        }
    }
}

struct TimeCase {
    int row;
    float t;
};

// Every vertex to the last bit, at times that reach negative, small and large curve parameters.
TEST_F(RibbonTest, VerticesFollowTheCurveToTheLastBit) {
    const TimeCase cases[] = {
        {1, 5001},
        {3, 30001},
        {6, 74321},
        {9, 92499},
        {10, 5001},
        {15, 66000},
        {18, 90977},
        // The red window's ends meet the step grid every 8 ms: the single head factor decides.
        {10, 7000},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " at " << c.t << " ms");
        captured.clear();
        draw(row(c.row), c.t);
        const std::vector<Vertex> actual = capturedVertices();
        const std::vector<Vertex> expected = expectedStrip(row(c.row), c.t);
        ASSERT_EQ(actual.size(), expected.size());
        ASSERT_FALSE(expected.empty());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(sameBits(actual[i], expected[i]))
                << "vertex " << i << ": (" << actual[i].x << ", " << actual[i].y << ", "
                << actual[i].z << ") vs (" << expected[i].x << ", " << expected[i].y << ", "
                << expected[i].z << ")";
        }
    }
}

struct CurvePointCase {
    int row;
    float t;   // chosen so that the walk starts within 2e-6 of u = 0
    int step;  // 0, 750 and 1500 steps later u is within 2e-6 of 0, 15 and 30
    int point; // 0: u = 0, 1: u = 15, 2: u = 30
};

// The closed-form points of the curve: (2a + 2, 0, 0) at θ = 0, (0, b - 10, c √2 / 2) at
// θ = π/2, (2 - 2a, 0, 0) at θ = π, for amplitudes (a, b, c); the bottom lies 2 lower.
TEST_F(RibbonTest, CurvePassesThroughItsClosedFormPoints) {
    const CurvePointCase cases[] = {
        {1, 10000, 0, 0},   {1, 10000, 750, 1},  {1, 10000, 1500, 2}, {3, 35000, 0, 0},
        {3, 35000, 750, 1}, {3, 35000, 1500, 2}, {14, 52400, 0, 0},   {14, 52400, 750, 1},
    };
    for (const CurvePointCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "row " << c.row << " at " << c.t << " ms, step " << c.step);
        const Row& r = row(c.row);
        const double a = r.xAmplitude, b = r.yAmplitude, cz = r.zAmplitude;
        const Vertex points[3] = {{float(2 * a + 2), 0, 0},
                                  {0, float(b - 10), float(cz * std::sqrt(2.0) / 2)},
                                  {float(2 - 2 * a), 0, 0}};
        captured.clear();
        draw(r, c.t);
        const std::vector<Vertex> actual = capturedVertices();
        ASSERT_GT(actual.size(), size_t(4 * c.step + 1));
        const Vertex& top = actual[4 * c.step];
        const Vertex& bottom = actual[4 * c.step + 1];
        const Vertex& want = points[c.point];
        const float tolerance = 1e-3f;
        EXPECT_NEAR(top.x, want.x, tolerance);
        EXPECT_NEAR(top.y, want.y, tolerance);
        EXPECT_NEAR(top.z, want.z, tolerance);
        EXPECT_NEAR(bottom.y, want.y - 2.0f, tolerance);
    }
}

struct Angles {
    float spin, turn;
};

// Spin about z by t / 600 degrees (grey) or t / 480 (red), turn about y by t / 400 degrees
// plus 30 (grey) or minus 463 (red); each angle rounded to single precision once.
Angles ribbonAngles(const Row& r, float t) {
    const double spinRate = r.red ? double(float(1.0 / 480.0)) : double(float(1.0 / 600.0));
    const double turnOffset = r.red ? -463.0 : 30.0;
    return Angles{float(double(t) * spinRate),
                  float(double(t) * double(float(1.0 / 400.0)) + turnOffset)};
}

// The model-view matrix a ribbon should leave: 7 units away, spun, turned, scaled by 0.1.
std::vector<float> ribbonTransform(const Row& r, float t) {
    const Angles angles = ribbonAngles(r, t);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -7.0f);
    glRotatef(angles.spin, 0.0f, 0.0f, 1.0f);
    glRotatef(angles.turn, 0.0f, 1.0f, 0.0f);
    glScalef(0.1f, 0.1f, 0.1f);
    std::vector<float> m(16);
    glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
    return m;
}

struct StateCase {
    int row;
    float t;
    bool drawn; // false: the ribbon has not started and returns before placing itself
};

TEST_F(RibbonTest, LeavesTheGlStateOfItsReturnPath) {
    const StateCase cases[] = {
        {1, 5000, false},
        {10, 0, false},
        {1, 5001, true},
        {10, 17000, true},
        {1, 25500, true},
        {12, 30001, true},
        {16, 84321, true},
        {6, 74321, true},
        // Here the turn angle shows whether t / 400 is rounded before the offset is added.
        {1, 5007, true},
    };
    const float before[4] = {0.25f, 0.5f, 0.75f, 0.125f};
    for (const StateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " at " << c.t << " ms");
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glColor4f(before[0], before[1], before[2], before[3]);
        glLoadIdentity();
        glTranslatef(1.0f, 2.0f, 3.0f);
        std::vector<float> matrixBefore(16);
        glGetFloatv(GL_MODELVIEW_MATRIX, matrixBefore.data());

        capturedRotations.clear();
        draw(row(c.row), c.t);

        if (c.drawn) {
            const Angles angles = ribbonAngles(row(c.row), c.t);
            const std::vector<std::vector<float>> rotations = {{angles.spin, 0, 0, 1},
                                                               {angles.turn, 0, 1, 0}};
            ASSERT_EQ(capturedRotations.size(), rotations.size());
            for (size_t i = 0; i < rotations.size(); ++i) {
                for (int j = 0; j < 4; ++j) {
                    EXPECT_EQ(bits(capturedRotations[i][j]), bits(rotations[i][j]))
                        << "rotation " << i << " value " << j << ": " << capturedRotations[i][j]
                        << " vs " << rotations[i][j];
                }
            }
        } else {
            EXPECT_TRUE(capturedRotations.empty());
        }

        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE);
        EXPECT_EQ(glIsEnabled(GL_BLEND), c.drawn ? GL_FALSE : GL_TRUE);
        float colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(colour[i], c.drawn ? 1.0f : before[i]) << "channel " << i;
        }
        std::vector<float> matrix(16);
        glGetFloatv(GL_MODELVIEW_MATRIX, matrix.data());
        const std::vector<float> expected =
            c.drawn ? ribbonTransform(row(c.row), c.t) : matrixBefore;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(bits(matrix[i]), bits(expected[i]))
                << "element " << i << ": " << matrix[i] << " vs " << expected[i];
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

} // namespace

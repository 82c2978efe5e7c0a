// Immediate mode of the GL 1.1 subset: the vertices one glBegin/glEnd pair collects, and the
// triangles that stand in for the quads and quad strips a WebGL context cannot draw itself.
#pragma once

#include <cstdint>
#include <vector>

// One vertex as glVertex takes it: position, the current colour and texture coordinate.
struct ImmediateVertex {
    float x, y, z;
    float red, green, blue, alpha;
    float s, t;
};

// The most vertices one indexed draw can reach with 16-bit indices.
const int maxIndexedVertices = 65536;

// Triangles of a list of quads: (0, 1, 2) and (0, 2, 3) of each group of four vertices, for
// quadCount quads from vertex 0 on. Appended to out.
void appendQuadTriangles(int quadCount, std::vector<uint16_t>& out);
// Triangles of a quad strip: (2i, 2i+1, 2i+3) and (2i, 2i+3, 2i+2) of quad i, for quadCount
// quads from vertex 0 on. Appended to out.
void appendQuadStripTriangles(int quadCount, std::vector<uint16_t>& out);

// A run of one primitive that an indexed draw covers: its first vertex and how many quads.
struct QuadRun {
    int firstVertex;
    int quadCount;
};

// Cuts vertexCount vertices of GL_QUADS (quadStrip false) or GL_QUAD_STRIP (true) into runs of
// at most maxIndexedVertices vertices each, into runs (cleared first, so that a caller that
// keeps it allocates only while it grows); a strip's runs share their two seam vertices.
// Trailing vertices that make no whole quad are dropped, as GL drops them.
void quadRuns(int vertexCount, bool quadStrip, std::vector<QuadRun>& runs);

// Immediate mode of the GL 1.1 subset: the index patterns and runs of the quad primitives.
#include "platform/gl11/immediate.h"

#include <algorithm>

// Turns quads into 16-bit triangle indices and splits long vertex lists so that those indices
// suffice. Indices count from 0 within a run, so a run's firstVertex has to be applied when its
// vertices are supplied. A full run of 16384 separate quads ends at index 65535, the largest that
// fits; a larger quadCount would wrap in the cast.
void appendQuadTriangles(int quadCount, std::vector<uint16_t>& out) {
    for (int quad = 0; quad < quadCount; ++quad) {
        const int v = quad * 4;
        const int corners[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        for (int corner : corners) {
            out.push_back(static_cast<uint16_t>(corner));
        }
    }
}

// Quad 1 starts at v = 2 and gives (2, 3, 5) and (2, 5, 4), which keeps both triangles in the same
// winding.
void appendQuadStripTriangles(int quadCount, std::vector<uint16_t>& out) {
    for (int quad = 0; quad < quadCount; ++quad) {
        const int v = quad * 2;
        const int corners[6] = {v, v + 1, v + 3, v, v + 3, v + 2};
        for (int corner : corners) {
            out.push_back(static_cast<uint16_t>(corner));
        }
    }
}

void quadRuns(int vertexCount, bool quadStrip, std::vector<QuadRun>& runs) {
    runs.clear();
    if (!quadStrip) {
        const int maxQuads = maxIndexedVertices / 4;
        for (int first = 0, left = vertexCount / 4; left > 0;) {
            const int quads = std::min(left, maxQuads);
            runs.push_back({first, quads});
            first += quads * 4;
            left -= quads;
        }
        return;
    }
    // A strip of n quads needs 2n + 2 vertices, so 32767 quads fill all 65536. The next run starts
    // at 65534, the last pair of this one.
    const int maxQuads = maxIndexedVertices / 2 - 1;
    // With 0 or 1 vertices left starts at -1, and with 2 or 3 at 0, so no run is made; 5 vertices
    // give one quad.
    for (int first = 0, left = vertexCount / 2 - 1; left > 0;) {
        const int quads = std::min(left, maxQuads);
        runs.push_back({first, quads});
        first += quads * 2;
        left -= quads;
    }
}

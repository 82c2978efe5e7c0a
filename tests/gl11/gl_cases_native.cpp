// The native side of the GL cases: draws each case in the headless desktop-GL context and
// writes, into the directory named first, "<index>.rgb" (8-bit RGB, top row first) and one
// line per case in "state.txt": index, GL error, the modelview and the projection matrix.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gl/headless_gl.h"
#include "tests/gl11/gl_cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    std::string error;
    if (!openHeadlessGl(glCaseWidth, glCaseHeight, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    FILE* states = std::fopen((directory + "/state.txt").c_str(), "w");
    if (states == nullptr) {
        std::perror("state.txt");
        return 1;
    }
    for (int index = 0; index < glCaseCount(); ++index) {
        GlCaseState state;
        drawGlCase(index, &state);
        std::vector<uint8_t> rgb;
        readHeadlessRgb(rgb);
        const std::string path = directory + "/" + std::to_string(index) + ".rgb";
        FILE* picture = std::fopen(path.c_str(), "wb");
        if (picture == nullptr || std::fwrite(rgb.data(), rgb.size(), 1, picture) != 1) {
            std::perror(path.c_str());
            return 1;
        }
        std::fclose(picture);
        std::fprintf(states, "%d %u", index, state.error);
        for (float value : state.modelView) {
            std::fprintf(states, " %.9g", value);
        }
        for (float value : state.projection) {
            std::fprintf(states, " %.9g", value);
        }
        std::fprintf(states, "\n");
    }
    std::fclose(states);
    closeHeadlessGl();
    return 0;
}

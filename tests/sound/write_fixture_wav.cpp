// Writes the fixture track's source signal as a WAV file, for a runner that encodes it with the
// host's encoder before a test program on another platform reads the result.
#include <cstdio>

#include "tests/sound/fixture_track.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write_fixture_wav OUT.wav\n", stderr);
        return 2;
    }
    return writeFixtureWav(argv[1]) ? 0 : 1;
}

// Captures a window and a recording on one steady clock: grabs the window through shared
// memory as fast as the server answers, stamping each grab with the middle of its round trip,
// while a thread reads the recording (raw 16-bit stereo) from standard input and stamps each
// read's return. Writes, into OUT_DIR: pictures.bin (each distinct picture once, RGB, every
// second pixel of every second row; pictures.txt gives the window size and that step),
// grabs.txt ("nanoseconds picture round-trip-ns" per grab), audio.raw
// and arrivals.txt ("frames nanoseconds" per read).
// With none for WINDOW_ID, the recording alone.
// Usage: lanternfall-avsync-capture WINDOW_ID|none SECONDS OUT_DIR
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pictures keep every second pixel of every second row: enough to tell milliseconds of show
// apart, a quarter of the memory.
const int keepEvery = 2;
const int bytesPerAudioFrame = 4;
const size_t readBytes = 4096;
const int pollMs = 20;
// A pause between grabs (about a hundred a second), so that the grabber leaves the show and
// the server most of the time.
const std::chrono::microseconds grabPause(8000);

std::atomic<bool> stopping(false);

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Recording {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<int64_t, int64_t>> arrivals;
};

void record(Recording* recording) {
    std::vector<uint8_t> buffer(readBytes);
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    while (!stopping.load()) {
        if (poll(&input, 1, pollMs) <= 0) {
            continue;
        }
        ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
        int64_t at = steadyNs();
        if (got <= 0) {
            return;
        }
        recording->bytes.insert(recording->bytes.end(), buffer.begin(), buffer.begin() + got);
        recording->arrivals.push_back(
            {static_cast<int64_t>(recording->bytes.size() / bytesPerAudioFrame), at});
    }
}

int maskShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The kept pixels of a grab as RGB.
void keptPixels(const XImage* image, std::vector<uint8_t>& rgb) {
    int rShift = maskShift(image->red_mask);
    int gShift = maskShift(image->green_mask);
    int bShift = maskShift(image->blue_mask);
    rgb.clear();
    for (int y = 0; y < image->height; y += keepEvery) {
        const char* row = image->data + static_cast<size_t>(y) * image->bytes_per_line;
        for (int x = 0; x < image->width; x += keepEvery) {
            uint32_t pixel;
            std::memcpy(&pixel, row + x * (image->bits_per_pixel / 8), sizeof pixel);
            rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> rShift));
            rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> gShift));
            rgb.push_back(static_cast<uint8_t>((pixel & image->blue_mask) >> bShift));
        }
    }
}

bool writeAll(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

bool writeRecording(const Recording& recording, const std::string& out) {
    std::string arrivals;
    for (const auto& arrival : recording.arrivals) {
        arrivals += std::to_string(arrival.first) + " " + std::to_string(arrival.second) + "\n";
    }
    return writeAll(out + "/audio.raw", recording.bytes.data(), recording.bytes.size()) &&
           writeAll(out + "/arrivals.txt", arrivals.data(), arrivals.size());
}

// The recording alone, for the calibration.
int recordOnly(double seconds, const std::string& out) {
    Recording recording;
    std::thread recorder(record, &recording);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stopping.store(true);
    recorder.join();
    if (!writeRecording(recording, out)) {
        std::fprintf(stderr, "lanternfall-avsync-capture: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lanternfall-avsync-capture WINDOW_ID SECONDS OUT_DIR\n");
        return 2;
    }
    double seconds = std::atof(argv[2]);
    std::string out = argv[3];
    if (std::string(argv[1]) == "none") {
        return recordOnly(seconds, out);
    }
    Window window = std::strtoul(argv[1], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "lanternfall-avsync-capture: no display with shared memory\n");
        return 1;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        std::fprintf(stderr, "lanternfall-avsync-capture: no window %s\n", argv[1]);
        return 1;
    }
    XShmSegmentInfo segment;
    XImage* image = XShmCreateImage(display, attributes.visual, attributes.depth, ZPixmap, nullptr,
                                    &segment, attributes.width, attributes.height);
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
                           IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);

    Recording recording;
    std::thread recorder(record, &recording);

    std::vector<uint8_t> pictures;
    std::vector<uint8_t> previous;
    std::vector<uint8_t> current;
    std::string grabs;
    int count = -1;
    int64_t end = steadyNs() + static_cast<int64_t>(seconds * 1e9);
    while (steadyNs() < end) {
        int64_t before = steadyNs();
        if (!XShmGetImage(display, window, image, 0, 0, AllPlanes)) {
            std::fprintf(stderr, "lanternfall-avsync-capture: the window cannot be grabbed\n");
            break;
        }
        int64_t after = steadyNs();
        keptPixels(image, current);
        if (count < 0 || current != previous) {
            pictures.insert(pictures.end(), current.begin(), current.end());
            previous.swap(current);
            ++count;
        }
        grabs += std::to_string(before + (after - before) / 2) + " " + std::to_string(count) + " " +
                 std::to_string(after - before) + "\n";
        std::this_thread::sleep_for(grabPause);
    }
    stopping.store(true);
    recorder.join();

    std::string header = std::to_string(attributes.width) + " " +
                         std::to_string(attributes.height) + " " + std::to_string(keepEvery) + "\n";
    bool ok = writeAll(out + "/pictures.txt", header.data(), header.size()) &&
              writeAll(out + "/pictures.bin", pictures.data(), pictures.size()) &&
              writeAll(out + "/grabs.txt", grabs.data(), grabs.size()) &&
              writeRecording(recording, out);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    if (!ok) {
        std::fprintf(stderr, "lanternfall-avsync-capture: cannot write into %s\n", out.c_str());
        return 1;
    }
    std::fprintf(stderr, "captured %d pictures, %zu audio frames\n", count + 1,
                 recording.bytes.size() / bytesPerAudioFrame);
    return 0;
}

// Test helper for the desktop scenarios: reads and drives an X display the way a desktop user's
// tools would. Usage: lf_desktop_x11 COMMAND ARGS...
//   screen              the screen size and the first active CRTC's size: "WxH WxH"
//   watch MS            the sizes as they change over MS milliseconds: "ELAPSED_MS WxH WxH"
//   cursor              "hidden" when the pointer's cursor has no visible pixel, else "shown"
//   close WINDOW        asks the window manager to close WINDOW (_NET_CLOSE_WINDOW), as a
//                       taskbar or the frame's close button does
//   grab WINDOW FILE    writes the window's pixels as an RGB PNG
//   diff A B            the mean absolute difference of two same-size PNGs, per channel, 0-255
//   nearest A DIR       of DIR's frame-00000.png, frame-00001.png, ..., the one nearest to A:
//                       "INDEX DIFFERENCE"
//   window TITLE X Y    maps a small ordinary window titled TITLE at X,Y (a position the user
//                       gave, which the window manager keeps) and keeps it until killed
//   picture SHOT W H OUT  of a screenshot, the rectangle that a W x H picture scaled as large as
//                       fits, aspect kept, centred, covers, averaged down to W x H into OUT:
//                       prints "X Y WIDTH HEIGHT BARS", BARS the largest channel value outside it
//   crop SHOT X Y W H OUT  the W x H rectangle of a screenshot at X,Y, into OUT
// The commands that only read and write PNGs (diff, nearest, picture, crop) need no display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pngtex/png_write.h"

namespace {

const int usageStatus = 2;
const int otherWindowWidth = 320;
const int otherWindowHeight = 200;

Window windowArg(const char* text) {
    return static_cast<Window>(std::strtoul(text, nullptr, 0));
}

// "WxH WxH": the screen (the root window, read from the server) and the first active CRTC.
std::string screenSizes(Display* display) {
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, root, &parent, &x, &y, &width, &height, &border, &depth);
    unsigned crtcWidth = 0, crtcHeight = 0;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    for (int i = 0; resources != nullptr && i < resources->ncrtc && crtcWidth == 0; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (info != nullptr && info->mode != None) {
            crtcWidth = info->width;
            crtcHeight = info->height;
        }
        if (info != nullptr) {
            XRRFreeCrtcInfo(info);
        }
    }
    if (resources != nullptr) {
        XRRFreeScreenResources(resources);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%ux%u %ux%u", width, height, crtcWidth, crtcHeight);
    return text;
}

int printScreen(Display* display) {
    std::printf("%s\n", screenSizes(display).c_str());
    return 0;
}

// Reads the sizes every few milliseconds for ms milliseconds and prints "ELAPSED_MS SIZES" for
// the first reading, every change and the last reading.
int watchScreen(Display* display, int ms) {
    const int pollUs = 5000;
    const auto start = std::chrono::steady_clock::now();
    std::string last;
    for (;;) {
        const std::string now = screenSizes(display);
        const int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
        if (now != last || elapsed >= ms) {
            std::printf("%d %s\n", elapsed, now.c_str());
            std::fflush(stdout);
            last = now;
        }
        if (elapsed >= ms) {
            return 0;
        }
        usleep(pollUs);
    }
}

int printCursor(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        return 1;
    }
    bool visible = false;
    for (int i = 0; i < image->width * image->height; ++i) {
        // ARGB in the low 32 bits of each unsigned long; any alpha shows.
        visible = visible || ((image->pixels[i] >> 24) & 0xff) != 0;
    }
    XFree(image);
    std::printf("%s\n", visible ? "shown" : "hidden");
    return 0;
}

int askClose(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // source: a pager or taskbar, the user's direct action
    Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                             SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return sent != 0 ? 0 : 1;
}

int grabWindow(Display* display, Window window, const char* path) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 1;
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(attributes.width) * attributes.height * 3);
    // A TrueColor visual of depth 24: eight bits per channel at bits 16, 8 and 0.
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> 16));
            rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> 8));
            rgb.push_back(static_cast<uint8_t>(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    std::string error;
    if (!pngWriteRgb(path, attributes.width, attributes.height, rgb.data(), &error)) {
        std::fprintf(stderr, "grab: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The mean absolute difference of two same-size PNGs, or a negative value when either cannot
// be read or the sizes differ.
double difference(const std::string& first, const std::string& second) {
    int widthA = 0, heightA = 0, widthB = 0, heightB = 0;
    std::vector<uint8_t> a, b;
    std::string error;
    if (!pngReadRgb(first.c_str(), &widthA, &heightA, &a, &error) ||
        !pngReadRgb(second.c_str(), &widthB, &heightB, &b, &error)) {
        std::fprintf(stderr, "diff: %s\n", error.c_str());
        return -1.0;
    }
    if (widthA != widthB || heightA != heightB || a.empty()) {
        std::fprintf(stderr, "diff: %dx%d against %dx%d\n", widthA, heightA, widthB, heightB);
        return -1.0;
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    }
    return sum / static_cast<double>(a.size());
}

int printDifference(const char* first, const char* second) {
    double d = difference(first, second);
    if (d < 0.0) {
        return 1;
    }
    std::printf("%.3f\n", d);
    return 0;
}

int printNearest(const char* picture, const std::string& dir) {
    int best = -1;
    double bestDifference = 0.0;
    for (int index = 0;; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", index);
        const std::string frame = dir + name;
        FILE* probe = std::fopen(frame.c_str(), "rb");
        if (probe == nullptr) {
            break;
        }
        std::fclose(probe);
        double d = difference(picture, frame);
        if (d < 0.0) {
            return 1;
        }
        // The earliest of equally near frames.
        if (best < 0 || d < bestDifference) {
            best = index;
            bestDifference = d;
        }
    }
    if (best < 0) {
        return 1;
    }
    std::printf("%d %.3f\n", best, bestDifference);
    return 0;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool readPicture(const char* path, Picture* picture) {
    std::string error;
    if (!pngReadRgb(path, &picture->width, &picture->height, &picture->rgb, &error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

bool writePicture(const char* path, const Picture& picture) {
    std::string error;
    if (!pngWriteRgb(path, picture.width, picture.height, picture.rgb.data(), &error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

// The x by y rectangle of shot at left, top, averaged down to width x height: each output pixel
// is the mean of the shot's pixels whose centres fall in its share of the rectangle.
Picture averageDown(const Picture& shot, int left, int top, int x, int y, int width, int height) {
    Picture out;
    out.width = width;
    out.height = height;
    out.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int row = 0; row < height; ++row) {
        const int y0 = top + row * y / height, y1 = top + (row + 1) * y / height;
        for (int column = 0; column < width; ++column) {
            const int x0 = left + column * x / width, x1 = left + (column + 1) * x / width;
            long sums[3] = {0, 0, 0};
            long count = 0;
            for (int sy = y0; sy < std::max(y1, y0 + 1); ++sy) {
                for (int sx = x0; sx < std::max(x1, x0 + 1); ++sx) {
                    const uint8_t* p = &shot.rgb[(static_cast<size_t>(sy) * shot.width + sx) * 3];
                    sums[0] += p[0];
                    sums[1] += p[1];
                    sums[2] += p[2];
                    ++count;
                }
            }
            uint8_t* q = &out.rgb[(static_cast<size_t>(row) * width + column) * 3];
            for (int c = 0; c < 3; ++c) {
                q[c] = static_cast<uint8_t>((sums[c] + count / 2) / count);
            }
        }
    }
    return out;
}

int printPicture(const char* shotPath, int width, int height, const char* outPath) {
    Picture shot;
    if (width <= 0 || height <= 0 || !readPicture(shotPath, &shot)) {
        return 1;
    }
    // As large as fits, aspect kept, centred (the rounding the window layer uses).
    int placedWidth = static_cast<int>(static_cast<long long>(shot.height) * width / height);
    int placedHeight = shot.height;
    if (placedWidth > shot.width) {
        placedWidth = shot.width;
        placedHeight = static_cast<int>(static_cast<long long>(shot.width) * height / width);
    }
    const int left = (shot.width - placedWidth) / 2, top = (shot.height - placedHeight) / 2;
    int bars = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (x >= left && x < left + placedWidth && y >= top && y < top + placedHeight) {
                continue;
            }
            const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
            bars = std::max(
                {bars, static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])});
        }
    }
    if (!writePicture(outPath,
                      averageDown(shot, left, top, placedWidth, placedHeight, width, height))) {
        return 1;
    }
    std::printf("%d %d %d %d %d\n", left, top, placedWidth, placedHeight, bars);
    return 0;
}

int cropPicture(const char* shotPath, int x, int y, int width, int height, const char* outPath) {
    Picture shot;
    if (!readPicture(shotPath, &shot)) {
        return 1;
    }
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > shot.width ||
        y + height > shot.height) {
        std::fprintf(stderr, "crop: %dx%d at %d,%d lies outside %dx%d\n", width, height, x, y,
                     shot.width, shot.height);
        return 1;
    }
    return writePicture(outPath, averageDown(shot, x, y, width, height, width, height)) ? 0 : 1;
}

int keepWindow(Display* display, const char* title, int x, int y) {
    Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, otherWindowWidth,
                            otherWindowHeight, 0, 0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, title);
    XSizeHints hints = {};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = otherWindowWidth;
    hints.height = otherWindowHeight;
    XSetWMNormalHints(display, window, &hints);
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: %s screen|watch|cursor|close|grab|diff|nearest|window|picture|crop ...\n",
            argv[0]);
        return usageStatus;
    }
    const std::string command = argv[1];
    if (command == "diff") {
        return argc == 4 ? printDifference(argv[2], argv[3]) : usageStatus;
    }
    if (command == "nearest") {
        return argc == 4 ? printNearest(argv[2], argv[3]) : usageStatus;
    }
    if (command == "picture") {
        return argc == 6 ? printPicture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5])
                         : usageStatus;
    }
    if (command == "crop") {
        return argc == 8 ? cropPicture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                       std::atoi(argv[5]), std::atoi(argv[6]), argv[7])
                         : usageStatus;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    int status = usageStatus;
    if (command == "screen" && argc == 2) {
        status = printScreen(display);
    } else if (command == "watch" && argc == 3) {
        status = watchScreen(display, std::atoi(argv[2]));
    } else if (command == "cursor" && argc == 2) {
        status = printCursor(display);
    } else if (command == "close" && argc == 3) {
        status = askClose(display, windowArg(argv[2]));
    } else if (command == "grab" && argc == 4) {
        status = grabWindow(display, windowArg(argv[2]), argv[3]);
    } else if (command == "window" && argc == 5) {
        status = keepWindow(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    XCloseDisplay(display);
    return status;
}

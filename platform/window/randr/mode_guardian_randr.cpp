// The display-mode guardian: forked at the process start, it waits blocked on a socket to the
// show (no display connection, no timer) and learns from it the RandR configuration to restore
// and when the show has restored it itself. When the show's end (the socket's end of file, or
// the parent-death signal) finds a change in force, it restores the configuration and exits.
#include "platform/window/randr/mode_guardian_randr.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Limits of the record: CRTCs of the screen and outputs per CRTC that are kept.
const int maxCrtcs = 8;
const int maxOutputs = 8;
// The guardian's process name, so that it is told apart from the show in a process list.
const char* const guardianName = "lf-mode-guard";
// The signal the guardian receives when the show's process ends.
const int showEndedSignal = SIGUSR1;

struct CrtcSetting {
    RRCrtc crtc;
    RRMode mode;
    int x, y;
    Rotation rotation;
    int outputCount;
    RROutput outputs[maxOutputs];
};

struct DesktopSetting {
    int width, height, mmWidth, mmHeight;
    int crtcCount;
    CrtcSetting crtcs[maxCrtcs];
};

enum MessageKind : int32_t { armMessage = 1, disarmMessage = 2 };

// One datagram of the sequenced-packet socket; it fits one packet whole.
struct GuardMessage {
    int32_t kind;
    DesktopSetting desktop;
};

// The show's end of the socket and the guardian's id; -1 while there is no guardian.
int guardSocket = -1;
pid_t guardianPid = -1;
bool guardArmed = false;

volatile sig_atomic_t showEnded = 0;

void noteShowEnded(int) {
    showEnded = 1;
}

// Any protocol error (a CRTC that will not take a mode, a size it does not fit) is ignored:
// the guardian restores what it can instead of being ended by Xlib's default handler.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

bool readDesktopSetting(Display* display, DesktopSetting* setting) {
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        return false;
    }
    Window root = DefaultRootWindow(display);
    int screen = DefaultScreen(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) {
        return false;
    }
    std::memset(setting, 0, sizeof *setting);
    setting->width = DisplayWidth(display, screen);
    setting->height = DisplayHeight(display, screen);
    setting->mmWidth = DisplayWidthMM(display, screen);
    setting->mmHeight = DisplayHeightMM(display, screen);
    for (int i = 0; i < resources->ncrtc && setting->crtcCount < maxCrtcs; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (info == nullptr) {
            continue;
        }
        if (info->mode != None) {
            CrtcSetting& crtc = setting->crtcs[setting->crtcCount++];
            crtc.crtc = resources->crtcs[i];
            crtc.mode = info->mode;
            crtc.x = info->x;
            crtc.y = info->y;
            crtc.rotation = info->rotation;
            crtc.outputCount = info->noutput < maxOutputs ? info->noutput : maxOutputs;
            for (int o = 0; o < crtc.outputCount; ++o) {
                crtc.outputs[o] = info->outputs[o];
            }
        }
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(resources);
    return setting->crtcCount > 0;
}

bool crtcMatches(const XRRCrtcInfo& info, const CrtcSetting& wanted) {
    if (info.mode != wanted.mode || info.x != wanted.x || info.y != wanted.y ||
        info.rotation != wanted.rotation || info.noutput != wanted.outputCount) {
        return false;
    }
    for (int o = 0; o < wanted.outputCount; ++o) {
        if (info.outputs[o] != wanted.outputs[o]) {
            return false;
        }
    }
    return true;
}

const CrtcSetting* wantedSettingOf(const DesktopSetting& desktop, RRCrtc crtc) {
    for (int i = 0; i < desktop.crtcCount; ++i) {
        if (desktop.crtcs[i].crtc == crtc) {
            return &desktop.crtcs[i];
        }
    }
    return nullptr;
}

// Puts the recorded configuration back, in the order RandR needs: CRTCs that would not fit the
// recorded screen size are switched off, the screen takes its size, the CRTCs their modes.
void restoreDesktopSetting(Display* display, const DesktopSetting& desktop) {
    Window root = DefaultRootWindow(display);
    int screen = DefaultScreen(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) {
        return;
    }
    XGrabServer(display);
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (info == nullptr) {
            continue;
        }
        const CrtcSetting* wanted = wantedSettingOf(desktop, resources->crtcs[i]);
        bool fits = info->x + static_cast<int>(info->width) <= desktop.width &&
                    info->y + static_cast<int>(info->height) <= desktop.height;
        if (info->mode != None && !fits && (wanted == nullptr || !crtcMatches(*info, *wanted))) {
            XRRSetCrtcConfig(display, resources, resources->crtcs[i], CurrentTime, 0, 0, None,
                             RR_Rotate_0, nullptr, 0);
        }
        XRRFreeCrtcInfo(info);
    }
    if (DisplayWidth(display, screen) != desktop.width ||
        DisplayHeight(display, screen) != desktop.height) {
        XRRSetScreenSize(display, root, desktop.width, desktop.height, desktop.mmWidth,
                         desktop.mmHeight);
    }
    for (int i = 0; i < desktop.crtcCount; ++i) {
        const CrtcSetting& wanted = desktop.crtcs[i];
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, wanted.crtc);
        if (info == nullptr || !crtcMatches(*info, wanted)) {
            XRRSetCrtcConfig(display, resources, wanted.crtc, CurrentTime, wanted.x, wanted.y,
                             wanted.mode, wanted.rotation, const_cast<RROutput*>(wanted.outputs),
                             wanted.outputCount);
        }
        if (info != nullptr) {
            XRRFreeCrtcInfo(info);
        }
    }
    XUngrabServer(display);
    XSync(display, False);
    XRRFreeScreenResources(resources);
}

void restoreOnDisplay(const DesktopSetting& desktop) {
    XSetErrorHandler(ignoreXError);
    // DISPLAY is the one the show was started with: the guardian's environment is its copy.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return; // the server is gone, and with it the changed mode
    }
    restoreDesktopSetting(display, desktop);
    XCloseDisplay(display);
}

// Quit keys and signals of the terminal or a session go to the show: the guardian stays until
// the show is gone, so that a show ended by any of them still gets its desktop back.
void ignoreEndingSignals() {
    const int ignored[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP};
    for (int number : ignored) {
        signal(number, SIG_IGN);
    }
    struct sigaction action = {};
    action.sa_handler = noteShowEnded;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the signal ends the blocked receive.
    sigaction(showEndedSignal, &action, nullptr);
}

// The guardian's whole life: wait for messages until the show ends, then restore if armed.
[[noreturn]] void guardMode(int socket, pid_t show) {
    prctl(PR_SET_NAME, guardianName);
    ignoreEndingSignals();
    prctl(PR_SET_PDEATHSIG, showEndedSignal);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    bool armed = false;
    GuardMessage message;
    DesktopSetting desktop = {};
    // The show may have ended before the death signal was asked for.
    while (!showEnded && getppid() == show) {
        ssize_t got = recv(socket, &message, sizeof message, 0);
        if (got == static_cast<ssize_t>(sizeof message)) {
            if (message.kind == armMessage) {
                desktop = message.desktop;
                armed = true;
            } else if (message.kind == disarmMessage) {
                armed = false;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break; // end of file: the show's end of the socket is closed
    }
    if (armed) {
        restoreOnDisplay(desktop);
    }
    _exit(0);
}

bool sendMessage(const GuardMessage& message) {
    ssize_t sent = send(guardSocket, &message, sizeof message, MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(sizeof message);
}

} // namespace

void startModeGuardian() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return;
    }
    pid_t show = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        guardMode(ends[1], show);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    guardSocket = ends[0];
    guardianPid = pid;
}

void armModeGuardian() {
    if (guardSocket < 0 || guardArmed) {
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    GuardMessage message;
    std::memset(&message, 0, sizeof message);
    message.kind = armMessage;
    bool read = readDesktopSetting(display, &message.desktop);
    XCloseDisplay(display);
    guardArmed = read && sendMessage(message);
}

void disarmModeGuardian() {
    if (guardSocket < 0 || !guardArmed) {
        return;
    }
    GuardMessage message;
    std::memset(&message, 0, sizeof message);
    message.kind = disarmMessage;
    sendMessage(message);
    guardArmed = false;
}

void stopModeGuardian() {
    if (guardSocket < 0) {
        return;
    }
    close(guardSocket);
    guardSocket = -1;
    while (waitpid(guardianPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    guardianPid = -1;
}

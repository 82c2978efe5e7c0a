// The window layer's contract, held by the SDL layer (under the suite's X server) and by the
// scripted stand-in alike: class registration, the lifetimes of windows, device contexts and
// rendering contexts, the messages of showing a window, the frames a swap reports, the quit
// message's place in the queue, and the answers of message boxes that nobody can answer. Where the
// two differ on purpose, window_contract.h names it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/present/present.h"
#include "tests/support/report_lines.h"
#include "tests/window/window_contract.h"

namespace {

const char* const contractClass = "ContractClass";
const int windowWidth = 320, windowHeight = 240;
const BYTE colourBits = 16, depthBits = 16;
// Polls of the queue within which a message that is waiting must come.
const int pollLimit = 2000;

std::vector<UINT> delivered;
// The activations and sizes among them, with their words.
struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Heard> activationsAndSizes;

LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    delivered.push_back(message);
    if (message == WM_ACTIVATE || message == WM_SIZE) {
        activationsAndSizes.push_back({message, wParam, lParam});
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

WNDCLASSA contractWindowClass() {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = recordingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = contractClass;
    return windowClass;
}

HWND createContractWindow(const char* className) {
    return CreateWindowExA(WS_EX_APPWINDOW, className, "contract",
                           WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                           windowWidth, windowHeight, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// The show's own request: double-buffered RGBA with a depth buffer.
PIXELFORMATDESCRIPTOR formatRequest() {
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = colourBits;
    request.cDepthBits = depthBits;
    request.iLayerType = PFD_MAIN_PLANE;
    return request;
}

bool contains(const std::vector<UINT>& messages, UINT message) {
    for (UINT m : messages) {
        if (m == message) {
            return true;
        }
    }
    return false;
}

class WindowContractTest : public ::testing::Test {
  protected:
    void SetUp() override {
        contractReset();
        delivered.clear();
        activationsAndSizes.clear();
    }
    void TearDown() override {
        // Whatever a failing case left behind goes, so that the next case starts clean.
        while (HWND window = createdWindow) {
            createdWindow = nullptr;
            DestroyWindow(window);
        }
        UnregisterClassA(contractClass, GetModuleHandleA(nullptr));
    }
    // Registers the class and creates a window of it into createdWindow.
    bool openWindow() {
        const WNDCLASSA windowClass = contractWindowClass();
        createdWindow =
            RegisterClassA(&windowClass) != 0 ? createContractWindow(contractClass) : nullptr;
        return createdWindow != nullptr;
    }
    HWND createdWindow = nullptr;
};

TEST_F(WindowContractTest, AClassIsRegisteredOnceAndLeavesOnlyWithoutWindows) {
    SCOPED_TRACE(contractBackend);
    const WNDCLASSA windowClass = contractWindowClass();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    EXPECT_EQ(UnregisterClassA(contractClass, instance), FALSE) << "not registered yet";
    EXPECT_EQ(createContractWindow(contractClass), nullptr) << "no window of an unknown class";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(RegisterClassA(&windowClass), 0) << "registered twice";
    createdWindow = createContractWindow(contractClass);
    ASSERT_NE(createdWindow, nullptr);
    EXPECT_EQ(UnregisterClassA(contractClass, instance), FALSE) << "while its window lives";
    ASSERT_EQ(DestroyWindow(createdWindow), TRUE);
    createdWindow = nullptr;
    EXPECT_EQ(UnregisterClassA(contractClass, instance), TRUE);
    EXPECT_EQ(UnregisterClassA(contractClass, instance), FALSE) << "already gone";
    EXPECT_NE(RegisterClassA(&windowClass), 0) << "registered again once gone";
}

TEST_F(WindowContractTest, WindowDeviceAndRenderingContextsLiveUntilReleased) {
    SCOPED_TRACE(contractBackend);
    ASSERT_TRUE(openWindow());
    HWND window = createdWindow;

    // The class's own device context: the same one at every call.
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDC(window), dc);

    // No rendering context before the pixel format, which is set once.
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    const PIXELFORMATDESCRIPTOR request = formatRequest();
    const int format = ChoosePixelFormat(dc, &request);
    ASSERT_GT(format, 0);
    ASSERT_EQ(SetPixelFormat(dc, format, &request), TRUE);
    EXPECT_EQ(SetPixelFormat(dc, format, &request), contractSameFormatTakenAgain ? TRUE : FALSE)
        << "the same pixel format a second time";

    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(wglMakeCurrent(dc, context), TRUE);
    EXPECT_EQ(SwapBuffers(dc), TRUE);
    EXPECT_EQ(wglMakeCurrent(nullptr, nullptr), TRUE);
    EXPECT_EQ(wglDeleteContext(context), TRUE);
    EXPECT_EQ(wglDeleteContext(context), FALSE) << "deleted twice";
    EXPECT_EQ(wglMakeCurrent(dc, context), FALSE) << "a deleted context";

    EXPECT_EQ(ReleaseDC(window, dc), 1);
    delivered.clear();
    ASSERT_EQ(DestroyWindow(window), TRUE);
    createdWindow = nullptr;
    EXPECT_TRUE(contains(delivered, WM_DESTROY)) << "the window hears of its destruction";
    EXPECT_EQ(DestroyWindow(window), FALSE) << "destroyed twice";
    EXPECT_EQ(GetDC(window), nullptr) << "no device context of a destroyed window";
}

// The show sizes its viewport from the WM_SIZE that showing sends, after the activation that
// lets it draw: both must come, in that order, with the window's client size.
TEST_F(WindowContractTest, ShowingAWindowActivatesItAndThenReportsItsClientSize) {
    SCOPED_TRACE(contractBackend);
    ASSERT_TRUE(openWindow());
    HDC dc = GetDC(createdWindow);
    const PIXELFORMATDESCRIPTOR request = formatRequest();
    ASSERT_EQ(SetPixelFormat(dc, ChoosePixelFormat(dc, &request), &request), TRUE);
    activationsAndSizes.clear();
    ShowWindow(createdWindow, SW_SHOW);

    size_t activation = 0;
    while (activation < activationsAndSizes.size() &&
           !(activationsAndSizes[activation].message == WM_ACTIVATE &&
             LOWORD(activationsAndSizes[activation].wParam) != WA_INACTIVE)) {
        ++activation;
    }
    ASSERT_LT(activation, activationsAndSizes.size()) << "no activation when shown";
    size_t size = activation + 1;
    while (size < activationsAndSizes.size() && activationsAndSizes[size].message != WM_SIZE) {
        ++size;
    }
    ASSERT_LT(size, activationsAndSizes.size()) << "no WM_SIZE after the activation";
    const Heard& sized = activationsAndSizes[size];
    EXPECT_EQ(sized.wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // The client area: the window's size, less any frame the platform draws inside it.
    EXPECT_GT(LOWORD(sized.lParam), 0);
    EXPECT_LE(LOWORD(sized.lParam), windowWidth);
    EXPECT_GT(HIWORD(sized.lParam), 0);
    EXPECT_LE(HIWORD(sized.lParam), windowHeight);
}

// Three frames, each swapped 20 ms after its drawing began: the clock then sees the next one
// on screen a frame's latency and half a period from now (without reports it would say now).
TEST_F(WindowContractTest, SwapsTellThePresentationClockOfTheirFrames) {
    SCOPED_TRACE(contractBackend);
    if (!contractSwapsReportFrames) {
        GTEST_SKIP() << "no report of the frames swapped";
    }
    ASSERT_TRUE(openWindow());
    HDC dc = GetDC(createdWindow);
    const PIXELFORMATDESCRIPTOR request = formatRequest();
    ASSERT_EQ(SetPixelFormat(dc, ChoosePixelFormat(dc, &request), &request), TRUE);
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(wglMakeCurrent(dc, context), TRUE);
    const std::chrono::milliseconds drawing(20);
    for (int frame = 0; frame < 3; ++frame) {
        presentVisibleNs();
        std::this_thread::sleep_for(drawing);
        ASSERT_EQ(SwapBuffers(dc), TRUE);
    }
    const int64_t now = steadyNowNs();
    const int64_t ahead = presentVisibleNs() - now;
    const int64_t nsPerMs = 1000000;
    EXPECT_GE(ahead, 25 * nsPerMs) << "the next frame seen " << ahead / nsPerMs << " ms on";
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
}

TEST_F(WindowContractTest, TheQuitMessageComesBeforeEveryWaitingMessage) {
    SCOPED_TRACE(contractBackend);
    ASSERT_TRUE(openWindow());
    HDC dc = GetDC(createdWindow);
    const PIXELFORMATDESCRIPTOR request = formatRequest();
    ASSERT_EQ(SetPixelFormat(dc, ChoosePixelFormat(dc, &request), &request), TRUE);
    ShowWindow(createdWindow, SW_SHOW);

    const WPARAM key = 'M';
    const int quitCode = 7;
    contractQueueKeyDown(createdWindow, key);
    PostQuitMessage(quitCode);

    MSG msg = {};
    // A look without taking: the quit message, which stays.
    ASSERT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    ASSERT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(quitCode));

    // The key waited behind it, for its window; it comes once, and the quit message is gone.
    bool keySeen = false;
    int quits = 0;
    for (int poll = 0; poll < pollLimit && !keySeen; ++poll) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            continue;
        }
        quits += msg.message == WM_QUIT;
        if (msg.message == WM_KEYDOWN && msg.wParam == key) {
            keySeen = true;
            EXPECT_EQ(msg.hwnd, createdWindow);
        }
    }
    EXPECT_TRUE(keySeen) << "the waiting key never came";
    EXPECT_EQ(quits, 0) << "the quit message came twice";
}

struct BoxCase {
    UINT type;
    int firstButton;
};

TEST_F(WindowContractTest, ABoxNobodyCanAnswerAnswersWithItsFirstButton) {
    SCOPED_TRACE(contractBackend);
    if (contractEveryBoxIsShown) {
        GTEST_SKIP() << contractBackend << " shows every box";
    }
    const BoxCase cases[] = {
        {MB_OK | MB_ICONINFORMATION, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL, IDYES},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        // Where no box can be shown.
        const std::vector<std::string> lines =
            contractRunWithoutViewer([&](std::vector<std::string>& report) {
                const int answer = MessageBoxA(nullptr, "Text of the box", "Caption", c.type);
                report.push_back("answer " + std::to_string(answer));
            });
        EXPECT_EQ(lines.back(), "exit 0");
        EXPECT_EQ(reported(lines, "answer"), std::to_string(c.firstButton));
        if (contractUnshownBoxOnStandardError) {
            EXPECT_EQ(reported(lines, "stderr"), "Caption: Text of the box");
            EXPECT_EQ(reported(lines, "ended"), "with a line end");
        } else {
            EXPECT_EQ(reported(lines, "stderr"), "") << "the stand-in writes nothing";
        }
    }
}

} // namespace

// Opening and closing the show window against the scripted window services: the calls and
// their arguments, every set-up and tear-down failure with its box, and the fallback question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/scripted/window_scripted.h"
#include "shell/shell.h"
#include "show/scene.h"

namespace {

// Runs the real openShowWindow and closeShowWindow on scripted services that log the calls, refuse
// one by name when told to, and keep the boxes shown. The tests compare the log, the boxes and the
// program's global handles; a mark taken from the log's size separates a close from the open
// before it. The handles and the fullscreen flag are shared by both functions and outlive a test,
// so SetUp closes first. initSceneResult decides how the last set-up step ends.
int initSceneResult = 1;

const char* const title = "...";
// A set-up step that fails gives a warning, the notice after a No to the fallback question an
// error, and a failed release mere information.
const UINT warningBox = MB_OK | MB_ICONWARNING;
const UINT closeBox = MB_OK | MB_ICONERROR;
const UINT shutdownBox = MB_OK | MB_ICONINFORMATION;
const char* const fallbackText = "The Requested Fullscreen Mode Is Not Supported By\nYour Video "
                                 "Card. Use Windowed Mode Instead?";

typedef std::vector<std::string> Calls;

class ShowWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Lifts earlier refusals, so that none of them hits the close below; the second reset
        // drops what that close logged.
        scriptedReset();
        initSceneResult = 1;
        closeShowWindow(); // leaves every handle null, whatever an earlier test left
        scriptedReset();
    }
};

// The log from entry `from` on, without module look-ups and the default handling of the
// messages that creating, showing and destroying send.
Calls callsFrom(size_t from) {
    Calls calls;
    const auto& log = scriptedLog();
    for (size_t i = from; i < log.size(); ++i) {
        // 14 is the length of "DefWindowProcA": those entries are matched by prefix, the module
        // look-up as a whole.
        if (log[i] != "GetModuleHandleA" && log[i].compare(0, 14, "DefWindowProcA") != 0) {
            calls.push_back(log[i]);
        }
    }
    return calls;
}

// Checks the program's handles and the scripted counts together: a handle set to null without
// releasing its window would still show in the count.
void expectNoHandles() {
    EXPECT_EQ(instanceHandle, nullptr);
    EXPECT_EQ(windowHandle, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_EQ(scriptedLiveWindows(), 0);
    EXPECT_EQ(scriptedLiveContexts(), 0);
}

void expectBox(const ScriptedBox& box, const std::string& text, const std::string& caption,
               UINT type) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.type, type);
}

TEST_F(ShowWindowTest, WindowedOpenAndCloseMakeAndReleaseEverythingInOrder) {
    ASSERT_EQ(openShowWindow(title, 800, 600, 16, 0), 1);
    EXPECT_EQ(fullscreen, 0);
    // The viewport is set twice, right after ShowWindow and again after SetFocus, and initScene
    // comes last, with the context already current.
    const Calls opened = {"RegisterClassA OpenGL", "AdjustWindowRectEx",
                          "CreateWindowExA ...",   "GetDC",
                          "ChoosePixelFormat",     "SetPixelFormat 1",
                          "wglCreateContext",      "wglMakeCurrent RC",
                          "ShowWindow 5",          "applyViewport 800 600",
                          "SetForegroundWindow",   "SetFocus",
                          "applyViewport 800 600", "initScene"};
    EXPECT_EQ(callsFrom(0), opened);
    EXPECT_NE(instanceHandle, nullptr);
    EXPECT_NE(windowHandle, nullptr);
    EXPECT_NE(deviceContext, nullptr);
    EXPECT_NE(renderContext, nullptr);

    const WNDCLASSA& wc = scriptedLastClass();
    EXPECT_EQ(wc.style, 0x23u);
    EXPECT_EQ(wc.lpfnWndProc, &showWindowProc);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hInstance, instanceHandle);
    EXPECT_EQ(wc.hIcon, LoadIconA(nullptr, IDI_WINLOGO));
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.lpszMenuName, nullptr);

    // The outer size is the client size grown by the frame.
    const ScriptedWindow& w = scriptedLastWindow();
    EXPECT_EQ(w.exStyle, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
    EXPECT_EQ(w.style, WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 800 + 2 * scriptedBorder);
    EXPECT_EQ(w.height, 600 + 2 * scriptedBorder + scriptedCaption);
    EXPECT_EQ(w.className, "OpenGL");

    PIXELFORMATDESCRIPTOR expected;
    // The memcmp below compares each byte, so the fields not set here must be zero in the
    // program's descriptor too.
    std::memset(&expected, 0, sizeof expected);
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = 0x25;
    expected.iPixelType = PFD_TYPE_RGBA;
    expected.cColorBits = 16;
    expected.cDepthBits = 16;
    expected.iLayerType = PFD_MAIN_PLANE;
    EXPECT_EQ(std::memcmp(&scriptedLastPixelFormat(), &expected, sizeof expected), 0);

    size_t mark = scriptedLog().size();
    closeShowWindow();
    // Each thing is released before what it depends on: the rendering context before the device
    // context, that before the window, and the window before its class.
    const Calls closed = {"wglMakeCurrent NULL", "wglDeleteContext", "ReleaseDC", "DestroyWindow",
                          "UnregisterClassA OpenGL"};
    EXPECT_EQ(callsFrom(mark), closed);
    EXPECT_TRUE(scriptedBoxes().empty());
    EXPECT_FALSE(scriptedClassRegistered("OpenGL"));
    expectNoHandles();
}

TEST_F(ShowWindowTest, FullscreenChangesTheModeHidesTheCursorAndRestoresBothFirst) {
    ASSERT_EQ(openShowWindow(title, 800, 600, 16, 1), 1);
    EXPECT_EQ(fullscreen, 1);
    Calls calls = callsFrom(0);
    // Guards calls.begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(calls.size(), 4u);
    const Calls start = {"RegisterClassA OpenGL", "ChangeDisplaySettingsA 800x600x16 0x0004",
                         "ShowCursor 0", "AdjustWindowRectEx"};
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 4), start);
    EXPECT_TRUE(scriptedDisplayChanged());
    // ShowCursor keeps a count: one hide takes it from 0 to -1, and the cursor shows only at 0 or
    // above.
    EXPECT_EQ(scriptedCursorCount(), -1);

    DEVMODEA expected;
    std::memset(&expected, 0, sizeof expected);
    expected.dmSize = 156;
    expected.dmPelsWidth = 800;
    expected.dmPelsHeight = 600;
    expected.dmBitsPerPel = 16;
    expected.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    EXPECT_EQ(std::memcmp(&scriptedLastMode(), &expected, sizeof expected), 0);

    const ScriptedWindow& w = scriptedLastWindow();
    EXPECT_EQ(w.exStyle, WS_EX_APPWINDOW);
    // A popup has no frame, so the outer size equals the client size, although AdjustWindowRectEx
    // is still called.
    EXPECT_EQ(w.style, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);

    size_t mark = scriptedLog().size();
    closeShowWindow();
    // The display mode and the cursor come back before anything is released; the rest is the
    // windowed order.
    const Calls closed = {"ChangeDisplaySettingsA NULL",
                          "ShowCursor 1",
                          "wglMakeCurrent NULL",
                          "wglDeleteContext",
                          "ReleaseDC",
                          "DestroyWindow",
                          "UnregisterClassA OpenGL"};
    EXPECT_EQ(callsFrom(mark), closed);
    EXPECT_FALSE(scriptedDisplayChanged());
    EXPECT_EQ(scriptedCursorCount(), 0);
    EXPECT_EQ(fullscreen, 1);
    expectNoHandles();
}

// One failing set-up step, the box it must give and the calls that must follow it. The cases open
// in fullscreen, so each tear-down starts by restoring the display and the cursor.
struct SetUpFailure {
    const char* refusedCall; // null: initScene returns 0
    const char* text;
    Calls tearDown;           // closeShowWindow's calls after the refused step
    const char* shutdownText; // a tear-down box that the same refusal causes, or null
};

// For a refused window: nothing but the class is left to release.
const Calls restoreAndUnregister = {"ChangeDisplaySettingsA NULL", "ShowCursor 1",
                                    "UnregisterClassA OpenGL"};
// For a step refused after GetDC but before a context exists: no wgl call is made.
const Calls fromDc = {"ChangeDisplaySettingsA NULL", "ShowCursor 1", "ReleaseDC", "DestroyWindow",
                      "UnregisterClassA OpenGL"};
// For a failure with the context current: the whole fullscreen tear-down.
const Calls fromContext = {"ChangeDisplaySettingsA NULL",
                           "ShowCursor 1",
                           "wglMakeCurrent NULL",
                           "wglDeleteContext",
                           "ReleaseDC",
                           "DestroyWindow",
                           "UnregisterClassA OpenGL"};

// A refused GetDC leaves a window without a device context, so ReleaseDC is absent from its list.
// Refusing wglMakeCurrent also refuses the tear-down's call to it, which gives the extra box, and
// the release goes on regardless.
const SetUpFailure setUpFailures[] = {
    {"CreateWindowExA", "Window Creation Error.", restoreAndUnregister, nullptr},
    {"GetDC",
     "Can't Create A GL Device Context.",
     {"ChangeDisplaySettingsA NULL", "ShowCursor 1", "DestroyWindow", "UnregisterClassA OpenGL"},
     nullptr},
    {"ChoosePixelFormat", "Can't Find A Suitable PixelFormat.", fromDc, nullptr},
    {"SetPixelFormat", "Can't Set The PixelFormat.", fromDc, nullptr},
    {"wglCreateContext", "Can't Create A GL Rendering Context.", fromDc, nullptr},
    {"wglMakeCurrent",
     "Can't Activate The GL Rendering Context.",
     {"ChangeDisplaySettingsA NULL", "ShowCursor 1", "wglMakeCurrent NULL refused",
      "wglDeleteContext", "ReleaseDC", "DestroyWindow", "UnregisterClassA OpenGL"},
     "Release Of DC And RC Failed."},
    {nullptr, "Initialization Failed.", fromContext, nullptr},
};

TEST_F(ShowWindowTest, EverySetUpFailureTearsDownBeforeItsBox) {
    for (const SetUpFailure& f : setUpFailures) {
        SCOPED_TRACE(f.text);
        // Lifts the refusal of the case before. No close is needed, since a failed open must have
        // released everything.
        scriptedReset();
        if (f.refusedCall != nullptr) {
            scriptedRefuse(f.refusedCall);
        } else {
            initSceneResult = 0;
        }
        EXPECT_EQ(openShowWindow(title, 800, 600, 16, 1), 0);
        initSceneResult = 1;

        // The tear-down follows the failing step at once, and the box comes last.
        Calls calls = callsFrom(0);
        std::string failing = f.refusedCall != nullptr ? std::string(f.refusedCall) : "initScene";
        // Entries carry arguments or a "refused" mark, hence the prefix. find_if stops at the
        // first match, so for wglMakeCurrent it finds the set-up call and not the one in the
        // tear-down.
        auto step = std::find_if(calls.begin(), calls.end(), [&failing](const std::string& c) {
            return c.compare(0, failing.size(), failing) == 0;
        });
        ASSERT_NE(step, calls.end());
        Calls after(step + 1, calls.end());
        Calls expected = f.tearDown;
        if (f.shutdownText != nullptr) {
            // Index 3 follows the display, the cursor and the refused wglMakeCurrent, so this box
            // comes right after the call that caused it.
            expected.insert(expected.begin() + 3,
                            std::string("MessageBoxA SHUTDOWN ERROR: ") + f.shutdownText);
        }
        expected.push_back(std::string("MessageBoxA ERROR: ") + f.text);
        EXPECT_EQ(after, expected);

        const auto& boxes = scriptedBoxes();
        ASSERT_EQ(boxes.size(), f.shutdownText != nullptr ? 2u : 1u);
        if (f.shutdownText != nullptr) {
            expectBox(boxes[0], f.shutdownText, "SHUTDOWN ERROR", shutdownBox);
        }
        const ScriptedBox& box = boxes.back();
        expectBox(box, f.text, "ERROR", warningBox);
        // State at the moment the box was shown: the display mode and the cursor were already back
        // and the window was gone.
        EXPECT_FALSE(box.displayChanged);
        EXPECT_EQ(box.cursorCount, 0);
        EXPECT_EQ(box.liveWindows, 0);
        EXPECT_FALSE(scriptedClassRegistered("OpenGL"));
        EXPECT_EQ(fullscreen, 1);
        expectNoHandles();
    }
}

// Registering the class is the first step, so there is nothing to undo and its box is the last
// call.
TEST_F(ShowWindowTest, ARefusedClassIsReportedWithoutTearDown) {
    scriptedRefuse("RegisterClassA");
    EXPECT_EQ(openShowWindow(title, 800, 600, 16, 1), 0);
    EXPECT_EQ(callsFrom(0), (Calls{"RegisterClassA OpenGL refused",
                                   "MessageBoxA ERROR: Failed To Register The Window Class."}));
    ASSERT_EQ(scriptedBoxes().size(), 1u);
    expectBox(scriptedBoxes()[0], "Failed To Register The Window Class.", "ERROR", warningBox);
}

// Yes goes on with the set-up in a window: the flag drops to 0 and the styles are the windowed
// ones, though the call asked for fullscreen.
TEST_F(ShowWindowTest, ARefusedModeAsksAndYesGivesTheWindowedShow) {
    scriptedRefuse("ChangeDisplaySettingsA");
    scriptedAnswer(IDYES);
    ASSERT_EQ(openShowWindow(title, 800, 600, 16, 1), 1);
    EXPECT_EQ(fullscreen, 0);
    ASSERT_EQ(scriptedBoxes().size(), 1u);
    expectBox(scriptedBoxes()[0], fallbackText, "Ludro GL", MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(scriptedLastWindow().style, WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ(scriptedLastWindow().exStyle, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
    EXPECT_EQ(scriptedCursorCount(), 0);

    // Windowed now: the tear-down leaves the display mode and the cursor alone.
    size_t mark = scriptedLog().size();
    closeShowWindow();
    EXPECT_EQ(callsFrom(mark), (Calls{"wglMakeCurrent NULL", "wglDeleteContext", "ReleaseDC",
                                      "DestroyWindow", "UnregisterClassA OpenGL"}));
}

// No stops before a window is made: the question and the closing notice follow each other, no
// tear-down runs, and the class stays registered.
TEST_F(ShowWindowTest, ARefusedModeAsksAndNoClosesTheProgramLeavingTheClass) {
    scriptedRefuse("ChangeDisplaySettingsA");
    scriptedAnswer(IDNO);
    EXPECT_EQ(openShowWindow(title, 800, 600, 16, 1), 0);
    EXPECT_EQ(fullscreen, 1);
    ASSERT_EQ(scriptedBoxes().size(), 2u);
    expectBox(scriptedBoxes()[0], fallbackText, "Ludro GL", MB_YESNO | MB_ICONWARNING);
    expectBox(scriptedBoxes()[1], "Program Will Now Close.", "ERROR", closeBox);
    EXPECT_EQ(callsFrom(0).back(), "MessageBoxA ERROR: Program Will Now Close.");
    EXPECT_TRUE(scriptedClassRegistered("OpenGL"));
    EXPECT_FALSE(scriptedDisplayChanged());
    EXPECT_EQ(scriptedCursorCount(), 0);
    EXPECT_EQ(scriptedLiveWindows(), 0);
}

struct ReleaseFailure {
    const char* refusedCall;
    std::vector<std::string> texts;
};

// A window that could not be destroyed still holds its class, so unregistering fails as well.
const ReleaseFailure releaseFailures[] = {
    {"wglMakeCurrent", {"Release Of DC And RC Failed."}},
    {"wglDeleteContext", {"Release Rendering Context Failed."}},
    {"ReleaseDC", {"Release Device Context Failed."}},
    {"DestroyWindow", {"Could Not Release hWnd.", "Could Not Unregister Class."}},
    {"UnregisterClassA", {"Could Not Unregister Class."}},
};

TEST_F(ShowWindowTest, EveryFailedReleaseIsReportedAndTheTearDownGoesOn) {
    for (const ReleaseFailure& f : releaseFailures) {
        SCOPED_TRACE(f.refusedCall);
        // Also forgets a class that the case before could not unregister; otherwise the next open
        // would fail at RegisterClassA.
        scriptedReset();
        ASSERT_EQ(openShowWindow(title, 800, 600, 16, 0), 1);
        // Refused only once the window is open, since wglMakeCurrent is part of the set-up as
        // well.
        scriptedRefuse(f.refusedCall);
        size_t mark = scriptedLog().size();
        closeShowWindow();

        Calls calls = callsFrom(mark);
        for (const char* step : {"wglMakeCurrent NULL", "wglDeleteContext", "ReleaseDC",
                                 "DestroyWindow", "UnregisterClassA OpenGL"}) {
            bool found = std::any_of(calls.begin(), calls.end(), [step](const std::string& c) {
                return c.compare(0, std::strlen(step), step) == 0;
            });
            EXPECT_TRUE(found) << step;
        }
        ASSERT_EQ(scriptedBoxes().size(), f.texts.size());
        for (size_t i = 0; i < f.texts.size(); ++i) {
            expectBox(scriptedBoxes()[i], f.texts[i], "SHUTDOWN ERROR", shutdownBox);
        }
        // The handles become null even when their release failed. The live counts are not checked,
        // as a refused DestroyWindow leaves its window alive.
        EXPECT_EQ(instanceHandle, nullptr);
        EXPECT_EQ(windowHandle, nullptr);
        EXPECT_EQ(deviceContext, nullptr);
        EXPECT_EQ(renderContext, nullptr);
    }
}

TEST_F(ShowWindowTest, AClassLeftRegisteredAtAToggleFailsTheNextRegistration) {
    ASSERT_EQ(openShowWindow(title, 800, 600, 16, 0), 1);
    scriptedRefuse("UnregisterClassA");
    closeShowWindow();
    // Allowed again, so that the failure below comes from the class still being registered;
    // RegisterClassA itself is never refused here.
    scriptedAllow("UnregisterClassA");
    EXPECT_EQ(openShowWindow("Ludro's First Polygon Tutorial", 800, 600, 16, 1), 0);

    const auto& boxes = scriptedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    expectBox(boxes[0], "Could Not Unregister Class.", "SHUTDOWN ERROR", shutdownBox);
    expectBox(boxes[1], "Failed To Register The Window Class.", "ERROR", warningBox);
    // The class is registered before the mode changes, so the display was not touched.
    EXPECT_FALSE(scriptedDisplayChanged());
    EXPECT_EQ(scriptedLiveWindows(), 0);
}

TEST_F(ShowWindowTest, AToggleReleasesTheOldWindowBeforeMakingTheNew) {
    ASSERT_EQ(openShowWindow(title, 800, 600, 16, 1), 1);
    closeShowWindow();
    ASSERT_EQ(openShowWindow("Ludro's First Polygon Tutorial", 800, 600, 16, 0), 1);
    // One of each: the second open must find the first window and context gone.
    EXPECT_EQ(scriptedLiveWindows(), 1);
    EXPECT_EQ(scriptedLiveContexts(), 1);
    EXPECT_EQ(scriptedLastWindow().title, "Ludro's First Polygon Tutorial");
    EXPECT_FALSE(scriptedDisplayChanged());
    EXPECT_EQ(scriptedCursorCount(), 0);
    EXPECT_TRUE(scriptedBoxes().empty());
    closeShowWindow();
}

} // namespace

// Link-time stand-ins for the scene set-up: each call goes into the scripted log.
void applyViewport(int width, int height) {
    scriptedRecord("applyViewport " + std::to_string(width) + " " + std::to_string(height));
}

int initScene() {
    scriptedRecord("initScene");
    // With 0, openShowWindow takes its last failure path, the one that ends in "Initialization
    // Failed."
    return initSceneResult;
}

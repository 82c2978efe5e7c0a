// The entry of a test suite built as a page: runs every test and leaves the number of failed
// ones in the page (window.lfTestsFailed) for the page's script to read.
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const int failed = ::testing::UnitTest::GetInstance()->failed_test_count();
    EM_ASM({ window.lfTestsFailed = $0; }, status != 0 && failed == 0 ? 1 : failed);
    return status;
}

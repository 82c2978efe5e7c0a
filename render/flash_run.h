// The renderer's side of the flash check: its report and plot written once every frame is
// checked, and the check of a YUV4MPEG2 stream read from a file or standard input.
#pragma once

#include <csignal>
#include <string>

#include "render/flash_check.h"
#include "render/outcome.h"

// Writes the report to reportPath ('-' for standard output) and, unless plotPath is empty, the
// plot as a PNG there. Done when the frames pass; flashCheckFailed, saying where, when they
// fail; a failure when a file cannot be written.
RenderOutcome finishFlashCheck(const FlashCheck& check, const std::string& reportPath,
                               const std::string& plotPath);

// Checks every frame of the YUV4MPEG2 stream at inputPath ('-' for standard input), timed by
// the stream's own rate from 0, and finishes as finishFlashCheck does.
RenderOutcome checkY4mStream(const std::string& inputPath, const std::string& reportPath,
                             const std::string& plotPath,
                             const volatile std::sig_atomic_t* interrupted);

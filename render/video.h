// Videos: the renderer's YUV4MPEG2 stream and the show's track handed to ffmpeg, which encodes
// them into a file whose format follows its extension; and video segments, the stream alone
// kept losslessly for a render farm's join.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "render/outcome.h"

// The first executable file called name in a directory of PATH; empty when there is none.
std::string findOnPath(const char* name);

// Starts ffmpeg at encoder reading the stream from a pipe and the track from trackPath, from
// fromMs on, writing outputPath. The frames are to be written to *stream. No shell is
// involved: every argument is passed as it is.
RenderOutcome startVideoEncoder(const std::string& encoder, const std::string& trackPath,
                                int32_t fromMs, const std::string& outputPath, FILE** stream,
                                pid_t* pid);

// Starts ffmpeg at encoder reading the stream from a pipe and writing it to outputPath as one
// video segment: FFV1 in Matroska, every frame a key frame, no sound, the stream's 4:4:4 planes
// kept bit for bit so that segments join without re-encoding and decode to the frames drawn.
RenderOutcome startSegmentEncoder(const std::string& encoder, const std::string& outputPath,
                                  FILE** stream, pid_t* pid);

// Closes the stream and waits for ffmpeg: done when it encoded the whole stream.
RenderOutcome finishVideoEncoder(FILE* stream, pid_t pid);

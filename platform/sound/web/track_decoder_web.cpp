// The sound core's decoder in a browser page: the page's own MP3 decoder (decodeAudioData)
// decodes the music in pieces of whole MP3 frames, the first before the stream opens and the
// others in the page meanwhile, onward from the piece being played (a seek's piece first).
// Each piece is decoded together with the frames before it that its first frame draws on (the
// bit reservoir and the filter bank's overlap), whose output is dropped, so that the pieces join
// sample-exact. The encoder delay with the decoder's and the padding are cut as the Windows
// decoder cuts them, so that frame 0 is the first sample of the music and seeks are exact.
#include "platform/sound/core/track_decoder.h"

#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "platform/sound/core/mp3_layout.h"

namespace {

// MP3 frames in a piece: 96 frames of 1152 samples are 2.5 s at 44.1 kHz, decoded in some
// tens of milliseconds, so the stream opens soon and the pieces run far ahead of the music.
const int piecePlayedFrames = 96;
// How far back a frame's main data may begin, in the main data of the frames before it (the
// 9 bits of main_data_begin).
const int reservoirBytes = 511;

// One piece as the page decodes it: the bytes [byteStart, byteEnd) of the image, whose decoded
// frames from dropFrames on are the music's frames from firstFrame on (negative within the
// delay that is cut), keepFrames of them. Read by the page (five 32-bit fields).
struct Piece {
    int32_t byteStart;
    int32_t byteEnd;
    int32_t dropFrames;
    int32_t firstFrame;
    int32_t keepFrames;
};

// Registers a decoder with the page: pieceCount pieces at pieces, over the image at data,
// decoded at rateHz into samples (frames frames of 16-bit stereo), each piece's flag in ready
// set to 1 once it is in. Returns the page's id for it.
// clang-format off
EM_JS(int, webOpenPieces, (const unsigned char* data, const Piece* pieces, int pieceCount,
                          int rateHz, int16_t* samples, double frames, unsigned char* ready), {
    var decoders = Module.trackDecoders = Module.trackDecoders || {next : 1, open : {}};
    var id = decoders.next++;
    var list = [];
    for (var i = 0; i < pieceCount; ++i) {
        var at = (pieces >> 2) + 5 * i;
        list.push({byteStart : HEAP32[at], byteEnd : HEAP32[at + 1], dropFrames : HEAP32[at + 2],
                   firstFrame : HEAP32[at + 3], keepFrames : HEAP32[at + 4]});
    }
    decoders.open[id] = {data : data, pieces : list, rateHz : rateHz, samples : samples,
                         frames : frames, ready : ready, from : 0, busy : false, closed : false,
                         context : null};
    return id;
});

// Decodes piece `index` of decoder id and awaits it; then the page goes on with the others, one
// at a time. 1 when the piece decoded, 0 when the page cannot decode it.
EM_ASYNC_JS(int, webDecodeFirstPiece, (int id, int index), {
    var decoder = Module.trackDecoders.open[id];
    // Full scale is 32768 below zero and 32767 above, as the page's output converts back.
    function sample(v) {
        var s = Math.round(v < 0 ? v * 32768 : v * 32767);
        return s > 32767 ? 32767 : s < -32768 ? -32768 : s;
    }
    // Decodes one piece into the decoder's samples and flags it; false on a piece the page
    // cannot decode, which stays silent.
    async function decodePiece(index) {
        var piece = decoder.pieces[index];
        // decodeAudioData takes its buffer over: hand it a copy of the piece's bytes.
        var bytes = HEAPU8.slice(decoder.data + piece.byteStart, decoder.data + piece.byteEnd);
        var decoded = null;
        try {
            decoder.context = decoder.context || new OfflineAudioContext(2, 1, decoder.rateHz);
            decoded = await decoder.context.decodeAudioData(bytes.buffer);
        } catch (e) {
            decoded = null;
        }
        if (decoder.closed) {
            return false;
        }
        if (decoded !== null) {
            var left = decoded.getChannelData(0);
            var right = decoded.getChannelData(decoded.numberOfChannels > 1 ? 1 : 0);
            var count = Math.min(piece.keepFrames, decoded.length - piece.dropFrames);
            // The heap may have grown meanwhile: its current view.
            var out = HEAP16;
            for (var i = 0; i < count; ++i) {
                var frame = piece.firstFrame + i;
                if (frame >= 0 && frame < decoder.frames) {
                    out[(decoder.samples >> 1) + 2 * frame] = sample(left[piece.dropFrames + i]);
                    out[(decoder.samples >> 1) + 2 * frame + 1] =
                        sample(right[piece.dropFrames + i]);
                }
            }
        }
        HEAPU8[decoder.ready + index] = 1;
        return decoded !== null;
    }
    // The next piece not in yet, from the one asked for on, then from the start.
    function nextPiece() {
        for (var k = 0; k < decoder.pieces.length; ++k) {
            var index = (decoder.from + k) % decoder.pieces.length;
            if (HEAPU8[decoder.ready + index] === 0) {
                return index;
            }
        }
        return -1;
    }
    async function decodeRest() {
        decoder.busy = true;
        for (var index = nextPiece(); index >= 0 && !decoder.closed; index = nextPiece()) {
            await decodePiece(index);
        }
        decoder.busy = false;
    }
    decoder.decodeRest = decodeRest;
    if (!(await decodePiece(index))) {
        return 0;
    }
    decoder.from = index;
    decodeRest();
    return 1;
});

// The piece the decoder is to decode next (a seek's), and on from there.
EM_JS(void, webWantPiece, (int id, int index), {
    var decoder = Module.trackDecoders.open[id];
    decoder.from = index;
    if (!decoder.busy && decoder.decodeRest) {
        decoder.decodeRest();
    }
});

// Forgets decoder id: a piece being decoded is dropped when it comes.
EM_JS(void, webClosePieces, (int id), {
    var decoder = Module.trackDecoders.open[id];
    decoder.closed = true;
    delete Module.trackDecoders.open[id];
});

// Tells the page's loading display where music start stands: "decoding" while the first piece
// is decoded, "started", or "undecodable" when the track holds no music the page can decode.
EM_JS(void, webMusicStep, (const char* step), {
    if (typeof Module.musicStep === "function") {
        Module.musicStep(UTF8ToString(step));
    }
});
// clang-format on

} // namespace

struct TrackDecoder {
    std::vector<int16_t> samples;     // the whole music, interleaved stereo, a piece at a time
    std::vector<unsigned char> ready; // 1 for each piece in samples (set by the page)
    std::vector<Piece> pieces;
    int64_t frames;
    int64_t next;
    int64_t skip;      // decoded frames cut before the music's frame 0
    int64_t pieceSpan; // decoded frames of each piece (the last may have fewer)
    int id;            // the page's record of the decoder
};

namespace {

// The pieces of the music frames: piecePlayedFrames frames each, every piece decoded from the
// frames before it whose main data holds the reservoir its second frame may reach back for,
// and one frame more, whose output fills the filter bank's overlap. A track at another rate
// than rateHz is decoded in one piece, since the page's resampling does not join across pieces.
std::vector<Piece> planPieces(const std::vector<Mp3Frame>& list, int samplesPerFrame, bool whole,
                              int64_t skip) {
    std::vector<Piece> pieces;
    const size_t count = list.size();
    const size_t span = whole ? count : static_cast<size_t>(piecePlayedFrames);
    for (size_t first = 0; first < count; first += span) {
        const size_t end = std::min(count, first + span);
        // Frames before `first` that the piece decodes and drops: one for the overlap, and
        // before it the frames whose main data covers the reservoir.
        size_t primed = first;
        if (primed > 0) {
            --primed;
            int covered = 0;
            while (primed > 0 && covered < reservoirBytes) {
                --primed;
                covered += list[primed].mainDataBytes;
            }
        }
        const Mp3Frame& last = list[end - 1];
        pieces.push_back(
            {static_cast<int32_t>(list[primed].offset),
             static_cast<int32_t>(last.offset + last.bytes),
             static_cast<int32_t>((first - primed) * samplesPerFrame),
             static_cast<int32_t>(static_cast<int64_t>(first) * samplesPerFrame - skip),
             static_cast<int32_t>((end - first) * samplesPerFrame)});
    }
    return pieces;
}

// The piece whose decoded frames hold the music's frame `frame`.
int64_t pieceOf(const TrackDecoder* decoder, int64_t frame) {
    return std::min<int64_t>((frame + decoder->skip) / decoder->pieceSpan,
                             static_cast<int64_t>(decoder->pieces.size()) - 1);
}

bool piecesReady(const TrackDecoder* decoder, int64_t from, int64_t to) {
    for (int64_t piece = pieceOf(decoder, from); piece <= pieceOf(decoder, to - 1); ++piece) {
        if (decoder->ready[static_cast<size_t>(piece)] == 0) {
            return false;
        }
    }
    return true;
}

TrackDecoder* openPieces(const unsigned char* data, int64_t length, int rateHz) {
    Mp3Layout layout;
    if (data == nullptr || length <= 0 || length > INT32_MAX || rateHz <= 0 ||
        !readMp3Layout(data, length, layout) || layout.audioStart >= length || layout.rateHz <= 0) {
        return nullptr;
    }
    const std::vector<Mp3Frame> list = listMp3Frames(data, length, layout.audioStart);
    if (list.empty()) {
        return nullptr;
    }
    // A piece's counts are in frames of the file's rate; the page decodes at rateHz.
    const bool whole = layout.rateHz != rateHz;
    const double scale = static_cast<double>(rateHz) / layout.rateHz;
    const int64_t decodedFrames = static_cast<int64_t>(
        static_cast<double>(list.size()) * layout.samplesPerFrame * scale + 0.5);
    const int64_t skip =
        std::min(static_cast<int64_t>(layout.skipFrames * scale + 0.5), decodedFrames);
    const int64_t frames = layout.lengthFrames >= 0
                               ? std::min(static_cast<int64_t>(layout.lengthFrames * scale + 0.5),
                                          decodedFrames - skip)
                               : decodedFrames - skip;
    TrackDecoder* decoder = new (std::nothrow) TrackDecoder();
    if (decoder == nullptr) {
        return nullptr;
    }
    try {
        decoder->pieces = planPieces(list, layout.samplesPerFrame, whole, whole ? 0 : skip);
        decoder->ready.assign(decoder->pieces.size(), 0);
        decoder->samples.assign(static_cast<size_t>(frames) * deviceChannels, 0);
    } catch (const std::bad_alloc&) {
        delete decoder;
        return nullptr;
    }
    if (whole) {
        // One piece at rateHz: its frames from the cut delay on are the music.
        Piece& piece = decoder->pieces[0];
        piece.dropFrames = static_cast<int32_t>(skip);
        piece.firstFrame = 0;
        piece.keepFrames = static_cast<int32_t>(frames);
    }
    decoder->frames = frames;
    decoder->next = 0;
    decoder->skip = whole ? 0 : skip;
    decoder->pieceSpan = whole ? std::max<int64_t>(1, frames)
                               : static_cast<int64_t>(piecePlayedFrames) * layout.samplesPerFrame;
    decoder->id = webOpenPieces(
        data, decoder->pieces.data(), static_cast<int>(decoder->pieces.size()), rateHz,
        decoder->samples.data(), static_cast<double>(frames), decoder->ready.data());
    if (webDecodeFirstPiece(decoder->id, static_cast<int>(pieceOf(decoder, 0))) == 0) {
        webClosePieces(decoder->id);
        delete decoder;
        return nullptr;
    }
    return decoder;
}

} // namespace

TrackDecoder* openTrackDecoder(const unsigned char* data, int64_t length, int rateHz, bool) {
    webMusicStep("decoding");
    TrackDecoder* decoder = openPieces(data, length, rateHz);
    webMusicStep(decoder != nullptr ? "started" : "undecodable");
    return decoder;
}

void closeTrackDecoder(TrackDecoder* decoder) {
    if (decoder != nullptr) {
        webClosePieces(decoder->id);
    }
    delete decoder;
}

int64_t trackDecoderLength(const TrackDecoder* decoder) {
    return decoder->frames;
}

// A frame whose piece is not in yet is asked for first: the stream waits there, silent and
// its clock held, until the piece is in.
bool seekTrackDecoder(TrackDecoder* decoder, int64_t frame) {
    if (frame < 0 || frame > decoder->frames) {
        return false;
    }
    decoder->next = frame;
    if (frame < decoder->frames && !piecesReady(decoder, frame, frame + 1)) {
        webWantPiece(decoder->id, static_cast<int>(pieceOf(decoder, frame)));
    }
    return true;
}

int readTrackDecoder(TrackDecoder* decoder, int16_t* out, int frames) {
    const int64_t count =
        std::max<int64_t>(0, std::min<int64_t>(frames, decoder->frames - decoder->next));
    if (count > 0 && !piecesReady(decoder, decoder->next, decoder->next + count)) {
        return -1;
    }
    std::copy_n(decoder->samples.data() + decoder->next * deviceChannels, count * deviceChannels,
                out);
    decoder->next += count;
    return static_cast<int>(count);
}

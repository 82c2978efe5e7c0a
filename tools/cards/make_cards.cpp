// The title-card generator: draws the show's four 512 x 512 card pictures from DejaVu fonts and
// shapes, luminous on black for an additive glow, and writes them as PNG files.
// Usage: make_cards [output folder, default data] [font folder, default Debian's DejaVu one]
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/files/png_file.h"

namespace {

const int cardSide = 512;
// Between the bars only the middle of the card shows (about 0.11 to 0.89 of its height); keep
// everything inside this band.
const float safeTop = 0.16f * cardSide;
const float safeBottom = 0.84f * cardSide;

struct Colour {
    float r, g, b;
};

// A luminance layer: one float per pixel, 0 = nothing.
struct Layer {
    std::vector<float> v = std::vector<float>(cardSide * cardSide, 0.0f);
    float& at(int x, int y) {
        return v[static_cast<size_t>(y) * cardSide + x];
    }
};

// The picture in linear colour before it is written.
struct Canvas {
    std::vector<Colour> px = std::vector<Colour>(cardSide * cardSide, Colour{0, 0, 0});
};

std::string fontFolder = "/usr/share/fonts/truetype/dejavu";
FT_Library library;

void plot(Layer& layer, int x, int y, float value) {
    if (x >= 0 && y >= 0 && x < cardSide && y < cardSide) {
        layer.at(x, y) = std::max(layer.at(x, y), value);
    }
}

// Draws text centred on cx with its baseline at y; pixel height size. Returns 0 on failure.
int drawText(Layer& layer, const char* fontFile, int size, const std::string& text, float cx,
             float baseline, float tracking = 0.0f) {
    FT_Face face;
    if (FT_New_Face(library, (fontFolder + "/" + fontFile).c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "make_cards: cannot open font %s/%s\n", fontFolder.c_str(), fontFile);
        return 0;
    }
    FT_Set_Pixel_Sizes(face, 0, size);
    float width = 0.0f;
    for (char c : text) {
        FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT);
        width += face->glyph->advance.x / 64.0f + tracking;
    }
    width -= tracking;
    float pen = cx - width / 2.0f;
    for (char c : text) {
        FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER);
        const FT_GlyphSlot g = face->glyph;
        const int left = static_cast<int>(std::lround(pen)) + g->bitmap_left;
        const int top = static_cast<int>(std::lround(baseline)) - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const float a = g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f;
                plot(layer, left + static_cast<int>(col), top + static_cast<int>(row), a);
            }
        }
        pen += g->advance.x / 64.0f + tracking;
    }
    FT_Done_Face(face);
    return 1;
}

// An anti-aliased ring (thickness > 0) or disc (thickness 0) at (cx, cy).
void drawCircle(Layer& layer, float cx, float cy, float radius, float thickness, float value) {
    for (int y = 0; y < cardSide; ++y) {
        for (int x = 0; x < cardSide; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            const float edge =
                thickness > 0.0f ? std::fabs(d - radius) - thickness / 2.0f : d - radius;
            const float a = std::clamp(0.5f - edge, 0.0f, 1.0f);
            if (a > 0.0f) {
                plot(layer, x, y, a * value);
            }
        }
    }
}

// An anti-aliased horizontal line that fades out towards both ends.
void drawLine(Layer& layer, float x0, float x1, float y, float thickness, float value) {
    for (int py = static_cast<int>(y - thickness) - 1; py <= static_cast<int>(y + thickness) + 1;
         ++py) {
        const float a = std::clamp(thickness / 2.0f + 0.5f - std::fabs(py + 0.5f - y), 0.0f, 1.0f);
        for (int px = static_cast<int>(x0); px <= static_cast<int>(x1); ++px) {
            const float u = (px - x0) / (x1 - x0);
            plot(layer, px, py, a * value * std::sin(3.14159265f * std::clamp(u, 0.0f, 1.0f)));
        }
    }
}

// Three passes of a box blur of the given radius, close to a Gaussian.
Layer blur(const Layer& source, int radius) {
    Layer a = source, b;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < cardSide; ++y) {
            for (int x = 0; x < cardSide; ++x) {
                float sum = 0.0f;
                for (int d = -radius; d <= radius; ++d) {
                    sum += a.at(std::clamp(x + d, 0, cardSide - 1), y);
                }
                b.at(x, y) = sum / (2 * radius + 1);
            }
        }
        for (int y = 0; y < cardSide; ++y) {
            for (int x = 0; x < cardSide; ++x) {
                float sum = 0.0f;
                for (int d = -radius; d <= radius; ++d) {
                    sum += b.at(x, std::clamp(y + d, 0, cardSide - 1));
                }
                a.at(x, y) = sum / (2 * radius + 1);
            }
        }
    }
    return a;
}

// Adds a layer in a colour: its sharp core plus a soft halo of the same hue.
void addGlowing(Canvas& canvas, const Layer& layer, Colour core, Colour halo, int haloRadius,
                float haloStrength) {
    const Layer soft = blur(layer, haloRadius);
    for (size_t i = 0; i < canvas.px.size(); ++i) {
        const float c = layer.v[i], h = soft.v[i] * haloStrength;
        canvas.px[i].r += core.r * c + halo.r * h;
        canvas.px[i].g += core.g * c + halo.g * h;
        canvas.px[i].b += core.b * c + halo.b * h;
    }
}

uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(255.0f * std::clamp(v, 0.0f, 1.0f)));
}

// Writes the canvas as an 8-bit RGB PNG, or RGBA with alpha = the brightest component (the
// colour then divided by it), so that additive drawing with that alpha gives the same glow with
// softer edges. Returns 0 on failure.
int writeCard(const std::string& path, const Canvas& canvas, bool withAlpha) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < cardSide; ++y) {
        raw.push_back(0); // filter type None
        for (int x = 0; x < cardSide; ++x) {
            Colour c = canvas.px[static_cast<size_t>(y) * cardSide + x];
            if (withAlpha) {
                const float a = std::clamp(std::max({c.r, c.g, c.b}), 0.0f, 1.0f);
                const float k = a > 0.0f ? 1.0f / a : 0.0f;
                // Stored colour * alpha reproduces the glow at a^2: a gentler fall-off.
                raw.insert(raw.end(),
                           {toByte(c.r * k), toByte(c.g * k), toByte(c.b * k), toByte(a)});
            } else {
                raw.insert(raw.end(), {toByte(c.r), toByte(c.g), toByte(c.b)});
            }
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), raw.size(), 9) != Z_OK) {
        return 0;
    }
    packed.resize(packedSize);
    std::vector<uint8_t> file;
    startPng(file, cardSide, cardSide, withAlpha ? pngRgba : pngRgb);
    finishPng(file, packed);
    if (!writePngFile(path.c_str(), file)) {
        std::fprintf(stderr, "make_cards: cannot write %s\n", path.c_str());
        return 0;
    }
    return 1;
}

const Colour amber = {1.0f, 0.72f, 0.32f};
const Colour ember = {0.9f, 0.35f, 0.08f};
const Colour moon = {0.75f, 0.85f, 1.0f};
const Colour dusk = {0.25f, 0.35f, 0.9f};
const Colour white = {1.0f, 1.0f, 1.0f};

// Card 0: the title under a hanging lantern.
int titleCard(Canvas& canvas) {
    Layer lantern, text, rule;
    drawCircle(lantern, 256, 165, 30, 0, 1.0f);
    drawCircle(lantern, 256, 165, 46, 3, 0.8f);
    for (int y = static_cast<int>(safeTop); y < 119; ++y) {
        plot(rule, 256, y, 0.7f);
    }
    drawLine(rule, 96, 416, 352, 2, 0.9f);
    if (!drawText(text, "DejaVuSerif.ttf", 74, "lanternfall", 256, 300)) {
        return 0;
    }
    addGlowing(canvas, lantern, amber, ember, 14, 2.5f);
    addGlowing(canvas, rule, amber, ember, 4, 1.0f);
    addGlowing(canvas, text, white, amber, 6, 1.6f);
    return 1;
}

// Card 1: the greeting inside two rings.
int helloCard(Canvas& canvas) {
    Layer rings, text;
    drawCircle(rings, 256, 256, 150, 3, 0.9f);
    drawCircle(rings, 256, 256, 168, 1.5f, 0.5f);
    if (!drawText(text, "DejaVuSans-Bold.ttf", 96, "hello", 256, 290)) {
        return 0;
    }
    addGlowing(canvas, rings, moon, dusk, 8, 1.5f);
    addGlowing(canvas, text, white, moon, 7, 1.8f);
    return 1;
}

// Card 2: the year, with a line of credits beneath.
int datesCard(Canvas& canvas) {
    Layer year, credits, rule;
    if (!drawText(year, "DejaVuSans-Bold.ttf", 140, "2026", 256, 280) ||
        !drawText(credits, "DejaVuSans.ttf", 30, "music  code  light", 256, 360, 2.0f)) {
        return 0;
    }
    drawLine(rule, 70, 442, 316, 2, 0.8f);
    addGlowing(canvas, year, amber, ember, 9, 1.8f);
    addGlowing(canvas, rule, amber, ember, 4, 1.0f);
    addGlowing(canvas, credits, moon, dusk, 4, 1.2f);
    return 1;
}

// Card 3: the farewell under a few falling lanterns.
int closingCard(Canvas& canvas) {
    Layer lights, text, small;
    const float drops[][3] = {{120, 110, 9},  {190, 140, 6}, {330, 100, 7},
                              {400, 150, 10}, {450, 105, 5}, {70, 160, 5}};
    for (const auto& d : drops) {
        drawCircle(lights, d[0], d[1] + 0.0f, d[2], 0, 1.0f);
    }
    if (!drawText(text, "DejaVuSerif.ttf", 96, "bye bye", 256, 300) ||
        !drawText(small, "DejaVuSans.ttf", 28, "thanks for watching", 256, 372, 1.0f)) {
        return 0;
    }
    addGlowing(canvas, lights, amber, ember, 10, 2.5f);
    addGlowing(canvas, text, white, ember, 7, 1.6f);
    addGlowing(canvas, small, amber, ember, 3, 0.8f);
    return 1;
}

struct CardJob {
    const char* file;
    int (*draw)(Canvas&);
    bool withAlpha;
};

const CardJob jobs[] = {{"qel.png", titleCard, false},
                        {"hello.png", helloCard, false},
                        {"dates.png", datesCard, false},
                        {"bb.png", closingCard, true}};

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "data";
    if (argc > 2) {
        fontFolder = argv[2];
    }
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "make_cards: FreeType does not start\n");
        return 1;
    }
    int status = 0;
    for (const CardJob& job : jobs) {
        Canvas canvas;
        const std::string path = folder + "/" + job.file;
        if (!job.draw(canvas) || !writeCard(path, canvas, job.withAlpha)) {
            status = 1;
            continue;
        }
        std::printf("%s\n", path.c_str());
    }
    FT_Done_FreeType(library);
    return status;
}

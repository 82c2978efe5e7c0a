// Headless GL: an OpenGL context of its own with no window on screen, drawing into an offscreen
// framebuffer of a given size, for the offline renderer, the GL tests and the benchmarks. Its
// backend folder (egl/, wgl/) provides it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Creates the context (EGL on a GPU device where one exists, else Mesa's surfaceless
// platform), makes it current and binds a width x height framebuffer with RGBA8 colour and a
// 24-bit depth buffer. True on success; false otherwise, with a one-line reason in *error
// where error is not null.
bool openHeadlessGl(int width, int height, std::string* error);

// Loads the GL libraries into this process without opening anything, so that processes forked
// from it afterwards find them loaded and relocated instead of each loading the driver and its
// shader compiler again. Nothing happens where they are not found; no thread is started, so
// the process may fork freely afterwards.
void preloadHeadlessGl();

// Releases the framebuffer and the context; safe when nothing is open.
void closeHeadlessGl();

// Reads the framebuffer as 8-bit RGB, top row first (width * height * 3 bytes).
void readHeadlessRgb(std::vector<uint8_t>& rgb);

// Reads the framebuffer as GL keeps it: 8-bit RGBA, bottom row first (width * height * 4 bytes
// into rgba). The fastest readback: no conversion and no flip.
void readHeadlessRgbaBottomUp(uint8_t* rgba);

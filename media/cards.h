// Card textures: the four title-card pictures as textures of the current rendering context.
#pragma once

#include <cstdint>

// The pictures in the data directory, in card order.
inline constexpr const char* cardFileNames[4] = {"qel.png", "hello.png", "dates.png", "bb.png"};

// Texture names of the current context, index 0 to 3 in card order; 0 means none.
extern uint32_t cardTextures[4];

// Turns the four pictures of the data directory into textures of the current context, in card
// order.
void loadCardTextures();

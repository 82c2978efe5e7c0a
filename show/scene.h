// Scene set-up and projection: the fixed GL state of the show and the perspective projection
// through which every three-dimensional layer is drawn.
#pragma once

// Maps the whole client area (pixels) to the viewport and sets the scene's perspective
// projection; a height of 0 is taken as 1. Leaves GL_MODELVIEW selected, holding the identity.
void applyViewport(int width, int height);

// The fixed GL state of the show (shading, clear values, depth test, hint); the part of
// initScene that touches GL alone, shared with the offline renderer.
void setSceneState();

// Builds the scene in a fresh rendering context: GL state, card textures, music start.
// Always 1.
int initScene();

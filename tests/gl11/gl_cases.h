// The GL 1.1 calls the show makes, as a table of small drawings: each case draws one picture in
// the current context with those calls alone. The same source draws natively on a desktop GL
// and in the browser over the project's own subset, and the browser test compares the two.
#pragma once

// The size of every case's picture, in pixels.
const int glCaseWidth = 160;
const int glCaseHeight = 120;

// What a case leaves besides its picture: GL's error, and the matrices as GL reports them.
struct GlCaseState {
    unsigned int error;
    float modelView[16];
    float projection[16];
};

extern "C" {
int glCaseCount();
const char* glCaseName(int index);
// Puts the context in the state of a fresh one (the parts the cases touch), draws case index
// and reports what it left.
void drawGlCase(int index, GlCaseState* state);
}

// Letterbox: drawing comes with the letterbox layer; until then it draws nothing.
#include "show/letterbox.h"

void beginOverlay() {}
void drawLetterbox() {}

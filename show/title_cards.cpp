// Title cards: drawing comes with the card layer; until then a card draws nothing.
#include "show/title_cards.h"

void drawTitleCard(float, int) {}

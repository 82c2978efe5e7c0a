// Ribbons: the schedule of eighteen rows and the two ribbon variants.
#include "show/ribbons.h"

const RibbonRow ribbonSchedule[ribbonCount] = {
    {greyRibbon, 5000.0f, 25000.0f, 8.0f, 86.0f, 38.0f},
    {greyRibbon, 20000.0f, 35000.0f, 20.0f, 35.0f, 14.0f},
    {greyRibbon, 30000.0f, 45000.0f, 32.0f, 30.0f, 20.0f},
    {greyRibbon, 40000.0f, 55000.0f, 20.0f, 36.0f, 12.0f},
    {greyRibbon, 50000.0f, 65000.0f, 8.0f, 50.0f, 17.0f},
    {greyRibbon, 60000.0f, 75000.0f, 20.0f, 35.0f, 12.0f},
    {greyRibbon, 70000.0f, 85000.0f, 10.0f, 30.0f, 8.0f},
    {greyRibbon, 80000.0f, 95000.0f, 20.0f, 40.0f, 14.0f},
    {greyRibbon, 90000.0f, 92000.0f, 7.0f, 16.0f, 10.0f},
    {redRibbon, 5000.0f, 25000.0f, 8.0f, 86.0f, 38.0f},
    {redRibbon, 20000.0f, 35000.0f, 20.0f, 35.0f, 14.0f},
    {redRibbon, 30000.0f, 45000.0f, 18.0f, 27.0f, 7.0f},
    {redRibbon, 40000.0f, 55000.0f, 20.0f, 36.0f, 10.0f},
    {redRibbon, 50000.0f, 65000.0f, 25.0f, 12.0f, 26.0f},
    {redRibbon, 60000.0f, 75000.0f, 80.0f, 25.0f, 12.0f},
    {redRibbon, 70000.0f, 85000.0f, 50.0f, 30.0f, 8.0f},
    {redRibbon, 80000.0f, 95000.0f, 20.0f, 10.0f, 8.0f},
    {redRibbon, 90000.0f, 92000.0f, 70.0f, 16.0f, 10.0f},
};

// Drawing comes with the ribbon layer; until then a ribbon draws nothing.
void drawGreyRibbon(float, float, float, float, float) {}
void drawRedRibbon(float, float, float, float, float) {}

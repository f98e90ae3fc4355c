// tarvel_local.h -- what the adventure core's files share among themselves.
#pragma once

#include "adventure/tarvel/tarvel.h"

// The HUD's weekday picture made again for the calendar's weekday.
void tarvel_hud_weekday_picture(tarvel_pdata_t* d);
// The HUD's clock texts laid out again from the mode record's clock.
void tarvel_hud_update_clock_texts(tarvel_pdata_t* d);

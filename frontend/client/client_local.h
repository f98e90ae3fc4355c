// client_local.h -- private to frontend/client: the rows of the two text tables.
#pragma once

#include "frontend/client/client.h"

// One text in the five languages, in UTF-8 (converted to Latin-1 on the first lookup).
struct hux_text_row {
  const char* text[HUX_LANGUAGES];
};
extern const hux_text_row hux_card_texts[HUX_CARD_TEXT_ROWS];
extern const hux_text_row hux_general_texts[HUX_GENERAL_TEXT_ROWS];

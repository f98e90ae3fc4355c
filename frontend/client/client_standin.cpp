// client_standin.cpp -- stands in for the game's screen client and its render elements until they
// land beside the glue: no client (screens cannot load, load_screen answers 0), no cached fonts
// and no batch left open. It goes when the client comes.

#include "frontend/client/client.h"

ScreenClient* screen_engine_client_base() { return nullptr; }
void screen_client_forget_fonts() {}
void end_screen_render_batch() {}

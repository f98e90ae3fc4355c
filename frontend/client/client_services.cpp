// client_services.cpp -- the module's service tables, and what it provides to the layers below:
// the sound categories' volumes, the start-up's clearing of the settings' reserved words, the
// screen engine's entries, and the screen client's art slot and quad textures for the texture
// movies.

#include "audio/game/game_sound.h"
#include "audio/movie/movie.h"
#include "fight/loop/main_loop.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_services.h"
#include "scene/twod/twod.h"

SERVICE_TABLE_DEFINE(client_services, CLIENT_SERVICES, frontend_client);
SERVICE_TABLE_DEFINE(gamevar_services, GAMEVAR_SERVICES, frontend_client);

namespace {
f32 volume_category(s32 category) {
  return category >= 0 && category < VOLUME_COUNT ? game_settings.volume[category] : 1.0f;
}

void clear_game_settings_words() {
  game_settings.reserved_76 = 0;
  game_settings.reserved_80 = 0;
}
}  // namespace

void client_install() {
  snd_services.volume_category = volume_category;
  rv_services.clear_game_settings_words = clear_game_settings_words;

  // The screen engine's glue.
  client_services.fire_screen_forge_event = fire_screen_forge_event;
  main_loop_services.init_screen_engine = init_screen_engine;
  main_loop_services.screen_engine_cleanup = screen_engine_cleanup;
  twod_services.is_screen_engine = is_screen_engine_entry;
  twod_services.screen_engine_render = [](rvhdr*, s32) { screen_engine_render(); };

  // The screen client.
  movie_services.GetArtSlot = [] { return screen_engine_client.GetArtSlot(); };
  movie_services.GetScreenPolyTexture = [](void* polygon) -> RwTexture* {
    return polygon ? static_cast<ScreenPoly*>(polygon)->GetTexture() : nullptr;
  };
  movie_services.SetScreenPolyTexture = [](void* polygon, RwTexture* texture) {
    if (polygon) static_cast<ScreenPoly*>(polygon)->SetTexture(texture);
  };
}

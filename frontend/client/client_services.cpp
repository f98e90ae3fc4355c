// client_services.cpp -- the module's service tables, and what it provides to the layers below:
// the sound categories' volumes and the start-up's clearing of the settings' reserved words.

#include "audio/game/game_sound.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_services.h"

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
}

// install.cpp -- the vault's entries in the main menu's table and its own table of bundles.
#include "frontend/menus/menus.h"
#include "saves/vault/vault.h"

SERVICE_TABLE_DEFINE(vault_services, VAULT_SERVICES, saves_vault);

void vault_install() {
  menu_services.p_ossary_mode = p_ossary_mode;
  menu_services.p_vistry = p_vistry;
  vistry_install();
}

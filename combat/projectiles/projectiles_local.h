// projectiles_local.h -- what the projectile's flight and its other courses share.
#pragma once

#include "combat/projectiles/projectiles.h"

// Ends the running turn and goes on at once in another body of the projectile process.
[[noreturn]] inline void continue_in(rvproc_entry* entry) { jump_sleep(entry, 0.0f); }

// The running projectile's data (its process's first data object), or null.
projectile_pdata* running_projectile();
// The projectile object while it lives.
rvobj* projectile_obj(const projectile_pdata* d);
// The owner: the target's opponent, whose projectile words the projectile keeps.
rvpdata_plyr* projectile_owner(const projectile_pdata* d);
// The owner's projectile-out word, and his projectile position (when pos is given).
void set_projectile_words(const projectile_pdata* d, s32 out, const RVVECTOR* pos);
void stop_flight_sound(projectile_pdata* d);
void play_if(s32 id);
// Starts a script runner for one of the owner's functions (nothing without an owner object).
void run_projectile_script(const projectile_pdata* d, s32 function);
// The mission's notice of a contact (1) or a miss (0), for the projectile's owner side.
void tell_mission(const projectile_pdata* d, s32 hit);
// 1 when the target takes no projectile hits.
bool target_invulnerable(const projectile_pdata* d);
// The heading rule: from the velocity's horizontal direction, or the current fighter's heading
// when x and y are both 0 (kept as it is without a current fighter).
void apply_heading_rule(rvobj* obj);
// True when the object carries bone n; reports the missing bone once per projectile otherwise.
bool projectile_bone_present(projectile_pdata* d, const rvobj* obj, s32 bone, const char* what);
// Lodges the projectile on its victim's bone.
void projectile_impale(projectile_pdata* d, rvobj* obj);

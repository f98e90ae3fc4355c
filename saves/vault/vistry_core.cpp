// vistry_core.cpp -- the gallery's lists: which prizes each gallery kind shows (64-bit masks over
// the prize kinds 0..63), the free items every player sees, the endings, and the page counter.
#include <cstdio>

#include "saves/vault/vault.h"

namespace {

// Decides what each gallery lists and what selecting a prize does, keeping no state between calls.
// build_vistry_list picks the mask of the gallery kind and keeps the table items whose prize kind
// has its bit set, while the endings gallery asks a callback about each character instead.
constexpr u64 kind_bit(s32 kind) { return u64(1) << kind; }

// The range is tested before the shift, because shifting by a negative count or by 64 and more is
// undefined.
bool in_mask(u64 mask, s32 prize_kind) {
  return prize_kind >= 0 && prize_kind < PRIZE_KINDS && (mask & kind_bit(prize_kind));
}

}  // namespace

const u64 filter_masks[GALLERY_KINDS] = {
    kind_bit(13) | kind_bit(14),  // characters with their biographies
    kind_bit(2) | kind_bit(16),
    0,  // the endings
    kind_bit(3) | kind_bit(6),
    kind_bit(5) | kind_bit(9),  // movies
    kind_bit(4),
};

bool gallery_lists_free_items(s32 kind) { return kind == 0 || kind == 1 || kind == 4; }

s32 build_vistry_list(s32 kind, const coffin_item* table, const player_profile* profile,
                      s32 (*ending_unlocked)(s32 character), s32 list[COFFIN_ITEMS]) {
  s32 n = 0;
  if (kind == GALLERY_ENDING_KIND) {
    for (s32 c = 0; c < GALLERY_CHARACTERS; ++c)
      if (ending_unlocked && ending_unlocked(c)) list[n++] = c;
    return n;
  }
  if (kind < 0 || kind >= GALLERY_KINDS || !table) return 0;
  const u64 mask = filter_masks[kind];
  // Free items need no profile and come before the bought ones, so the list is not in table order.
  if (gallery_lists_free_items(kind))
    for (s32 i = GALLERY_FREE_FIRST; i < COFFIN_ITEMS; ++i)
      if (in_mask(mask, table[i].prize_kind)) list[n++] = i;
  if (profile)
    for (s32 i = 0; i < OSSARY_GRID_ITEMS; ++i)
      if (get_coffin_bit(profile->vault_bits, i) && in_mask(mask, table[i].prize_kind))
        list[n++] = i;
  return n;
}

void get_gallery_page_number_string(char* buffer, s32 size, s32 selection, s32 count) {
  const s32 page = (selection > 0 ? selection : 0) / GALLERY_PAGE + 1;
  // Rounds up through count - 1, so an exactly full page adds no empty one; no entries still read
  // "1 of 1".
  const s32 pages = count > 0 ? (count - 1) / GALLERY_PAGE + 1 : 1;
  std::snprintf(buffer, size_t(size), "%d of %d", page, pages);
}

vistry_action vistry_select_action(const coffin_item& it) {
  if (it.prize_kind == 5 || it.prize_kind == 9)
    return it.unlock_type == MOVIE_UNLOCK_TYPE ? VISTRY_PLAY_MOVIE : VISTRY_NOTHING;
  return VISTRY_SHOW_PICTURE;
}

// ossary_core.cpp -- the vault's rules apart from its processes and pictures: the adventure keys,
// the grid and its cursor, the held-direction repeat, paying and marking a purchase, the wallet
// panel's motion, the visible cells with their labels, the fog fade and the noise bag.
#include <algorithm>

#include "frontend/client/client.h"
#include "saves/vault/vault.h"

// ---- Keys ---------------------------------------------------------------------------------------

s32 ossary_last_key(const ossary_keys& keys) {
  // The first and last rows are bounds rather than keys, so usable keys run from 1 to row_count -
  // 2. With five rows the answer is 3, and 0 means there are no keys.
  return keys.rows && keys.row_count >= 2 ? keys.row_count - 2 : 0;
}

namespace {

// Key k's bit in the key array, or -1 when k names no key or its bit lies outside the array.
s32 key_bit(const ossary_keys& keys, s32 k) {
  if (k < 1 || k > ossary_last_key(keys)) return -1;
  // A key's bit is its row value's distance from the first row, less one. Rows 10, 11, 12, 13 give
  // key 1 bit 0, key 2 bit 1 and a length of 2. Widening to s64 first keeps the subtraction from
  // overflowing.
  const s64 bit = s64(keys.rows[k]) - keys.rows[0] - 1;
  const s64 length = s64(keys.rows[keys.row_count - 1]) - keys.rows[0] - 1;
  if (bit < 0 || bit >= length || bit >= OSSARY_KEY_ARRAY_BITS) return -1;
  return s32(bit);
}

}  // namespace

s32 ossary_key_held(const ossary_keys& keys, const tarvel_profile* tarvel, s32 k) {
  const s32 bit = key_bit(keys, k);
  return tarvel && bit >= 0 ? get_u8_bit(tarvel->inventory, OSSARY_KEY_ARRAY_BITS, bit) : 0;
}

void ossary_set_key(const ossary_keys& keys, tarvel_profile* tarvel, s32 k, s32 on) {
  const s32 bit = key_bit(keys, k);
  if (tarvel && bit >= 0) set_u8_bit(tarvel->inventory, OSSARY_KEY_ARRAY_BITS, bit, on);
}

// Returns the first unopened coffin whose key is held. The search starts at cell 1, so 0 is free
// to mean that none was found.
s32 ossary_find_key_coffin(const coffin_item* table, const ossary_keys& keys,
                           const player_profile* profile, const tarvel_profile* tarvel) {
  if (!table || !profile) return 0;
  for (s32 i = 1; i < OSSARY_GRID_ITEMS; ++i) {
    const coffin_item& it = table[i];
    if (it.currency == OSSARY_KEY_CURRENCY && ossary_key_held(keys, tarvel, it.price) &&
        !get_coffin_bit(profile->vault_bits, i))
      return i;
  }
  return 0;
}

void ossary_cell_code(s32 item, char out[3]) {
  out[0] = char('A' + item / OSSARY_COLUMNS % OSSARY_ROWS);
  out[1] = char('A' + item % OSSARY_COLUMNS);
  out[2] = '\0';
}

// ---- The cursor ---------------------------------------------------------------------------------

RVVECTOR ossary_cell_camera(s32 row, s32 column) {
  // Row 0, column 0 gives x -28.5 and z 55, five units nearer than that cell's tombstone.
  // ossary_step moves by the same 3 and 5, so the spacings must change together.
  return {3.0f * f32(column) - 28.5f, OSSARY_CAMERA_HEIGHT, 55.0f - 5.0f * f32(row)};
}

// The limits are tested on the destination, not on row and column, so all three must agree on
// entry. Every position is a multiple of 0.5, which floats hold exactly, so repeated steps do not
// drift past the edge tests. A refused step changes nothing and returns 0.
s32 ossary_step(s32 direction, RVVECTOR* destination, s32* row, s32* column) {
  switch (direction) {
    case OSSARY_RIGHT:
      if (destination->x >= 28.5f) return 0;
      destination->x += 3.0f;
      ++*column;
      return 1;
    case OSSARY_LEFT:
      if (destination->x <= -28.5f) return 0;
      destination->x -= 3.0f;
      --*column;
      return 1;
    case OSSARY_UP:
      if (destination->z <= -40.0f) return 0;
      destination->z -= 5.0f;
      ++*row;
      return 1;
    case OSSARY_DOWN:
      if (destination->z >= 55.0f) return 0;
      destination->z += 5.0f;
      --*row;
      return 1;
    default: return 0;
  }
}

s32 ossary_latch_tick(ossary_latch* latch, u32 held, u32 pressed, s32* released) {
  *released = 0;
  if (latch->direction != OSSARY_NONE) {
    if (held & (1u << latch->direction)) {
      // The press itself moved the cursor once, so the first repeat waits OSSARY_REPEAT_PASS + 1
      // held ticks. Restarting from OSSARY_REPEAT_RESET instead of zero sets the gap between later
      // repeats.
      if (++latch->counter > OSSARY_REPEAT_PASS) {
        latch->counter = OSSARY_REPEAT_RESET;
        return latch->direction;
      }
      return OSSARY_NONE;
    }
    latch->direction = OSSARY_NONE;
    latch->counter = 0;
    *released = 1;
    return OSSARY_NONE;
  }
  // When several directions are pressed together, the first in enum order wins, and the others are
  // ignored while it stays held.
  for (s32 d = OSSARY_RIGHT; d <= OSSARY_DOWN; ++d)
    if (pressed & (1u << d)) {
      latch->direction = d;
      latch->counter = 0;
      return d;
    }
  return OSSARY_NONE;
}

// ---- Buying and the wallet --------------------------------------------------------------------

s32 ossary_can_pay(const coffin_item& item, const ossary_keys& keys, const player_profile* profile,
                   const tarvel_profile* tarvel) {
  // For a key coffin the price is a key number, not an amount, so this case must be settled before
  // the wallet is consulted.
  if (item.currency == OSSARY_KEY_CURRENCY) return ossary_key_held(keys, tarvel, item.price);
  if (!profile || item.currency < 0 || item.currency >= CURRENCY_KINDS) return 0;
  // The sign test comes first because the cast would turn a negative price into a huge unsigned
  // one. Nothing is deducted here.
  return item.price >= 0 && profile->wallet[item.currency] >= u32(item.price) ? 1 : 0;
}

namespace {

bool marks_unlock(const coffin_item& item) {
  return item.unlock_type >= 1 && item.unlock_type <= 19;
}

}  // namespace

// Records the purchase without charging for it. The profile must not be null.
void ossary_mark_bought(player_profile* profile, const coffin_item& item, s32 i) {
  set_coffin_bit(profile->vault_bits, i, 1);
  if (marks_unlock(item)) mark_as_unlocked(profile, item.unlock_type, item.unlock_id);
}

void ossary_unmark_bought(player_profile* profile, const coffin_item& item, s32 i) {
  set_coffin_bit(profile->vault_bits, i, 0);
  if (marks_unlock(item)) mark_as_locked(profile, item.unlock_type, item.unlock_id);
}

s32 ossary_wallet_tick(ossary_wallet* w, s32 held) {
  s32 sound = 0;
  if (held) {
    if (!w->open) sound = 952;
    w->open = 1;
    w->panel_y = std::min(w->panel_y + WALLET_STEP, WALLET_OPEN_Y);
    w->count_y = std::min(w->count_y + WALLET_STEP, WALLET_COUNT_OPEN_Y);
    return sound;
  }
  // The countdown runs only while the button is up, and it holds the panel still until it reaches
  // zero. The next tick returns the closing sound and starts the slide down.
  if (w->timer > 0) {
    --w->timer;
    return 0;
  }
  if (w->open) {
    sound = 953;
    w->open = 0;
  }
  w->panel_y = std::max(w->panel_y - WALLET_STEP, WALLET_CLOSED_Y);
  w->count_y = std::max(w->count_y - WALLET_STEP, WALLET_COUNT_CLOSED_Y);
  return sound;
}

// Setting open here means a later held tick does not return the opening sound.
void ossary_wallet_force_open(ossary_wallet* w) {
  w->panel_y = WALLET_OPEN_Y;
  w->count_y = WALLET_COUNT_OPEN_Y;
  w->timer = WALLET_OPEN_TICKS;
  w->open = 1;
}

// ---- The scene ----------------------------------------------------------------------------------

const s32 tombstone_pattern[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};

// The window starts one row before and four columns left of the cursor, clamped to the grid's
// edges: column 7 starts at 3, column 2 at 0.
void ossary_visible_origin(s32 row, s32 column, s32* first_row, s32* first_column) {
  *first_row = std::clamp(row - 1, 0, OSSARY_ROWS - OSSARY_VISIBLE_ROWS);
  *first_column = std::clamp(column - 4, 0, OSSARY_COLUMNS - OSSARY_VISIBLE_COLUMNS);
}

RVVECTOR ossary_tombstone_position(s32 row, s32 column) {
  return {3.0f * f32(column) - 28.5f, 0.0f, 50.0f - 5.0f * f32(row)};
}

s32 ossary_price_digits(s32 price, s32 digits[4]) {
  s32 v = std::clamp(price, 0, 9999);
  s32 reversed[4];
  s32 n = 0;
  // Testing after the division gives a price of 0 its single digit. The clamp to 9999 keeps the
  // count within four: 305 is collected as 5, 0, 3 and then reversed.
  do {
    reversed[n++] = v % 10;
    v /= 10;
  } while (v > 0);
  for (s32 i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  return n;
}

namespace {

constexpr f32 COFFIN_OFFSET_Z = 1.75f;
constexpr f32 LETTER_Y = 1.9f, DIGIT_Y = 1.6f, CURRENCY_Y = 2.5f, HIDDEN_Y = -10.0f;
constexpr f32 LETTER_HALF_GAP = 0.14f, DIGIT_GAP = 0.15f;
constexpr s32 FORWARD_LABELS = 4;
constexpr ossary_label PARKED = {{0.0f, -1.0f, 0.0f}, 0};

}  // namespace

void ossary_build_layout(ossary_layout* out, s32 row, s32 column, const coffin_item* table,
                         const u8* vault_bits) {
  // Without a table, cells are still laid out from this zeroed record.
  static const coffin_item empty{};
  for (s32& n : out->tombstone_count) n = 0;
  out->closed_count = out->open_count = 0;
  std::fill(std::begin(out->currency), std::end(out->currency), PARKED);
  std::fill(std::begin(out->letters), std::end(out->letters), PARKED);
  // Prices vary in length, so digit entries left unused must be parked below the ground or they
  // would keep the previous layout's labels.
  std::fill(std::begin(out->digits), std::end(out->digits), PARKED);
  s32 first_row, first_column;
  ossary_visible_origin(row, column, &first_row, &first_column);
  s32 nc = 0, nl = 0, nd = 0;
  for (s32 r = first_row; r < first_row + OSSARY_VISIBLE_ROWS; ++r) {
    for (s32 c = first_column; c < first_column + OSSARY_VISIBLE_COLUMNS; ++c) {
      const s32 i = r * OSSARY_COLUMNS + c;
      const RVVECTOR p = ossary_tombstone_position(r, c);
      // The pattern is indexed by grid position, not window position, so a cell keeps its
      // tombstone as the view scrolls. Row 5, column 6 reads entry [1][2], model 0.
      const s32 model = tombstone_pattern[r % 4][c % 4];
      out->tombstones[model][out->tombstone_count[model]++] = p;
      const bool opened = vault_bits && get_coffin_bit(vault_bits, i);
      const RVVECTOR coffin = {p.x, p.y, p.z + COFFIN_OFFSET_Z};
      if (opened)
        out->open[out->open_count++] = coffin;
      else
        out->closed[out->closed_count++] = coffin;

      const coffin_item& it = table ? table[i] : empty;
      const bool forward = it.label_depth == FORWARD_LABELS;
      const f32 z = p.z + (forward ? 0.2f : 0.055f);
      const s32 open_letter = opened ? LABEL_OPEN_LETTER : 0;
      out->letters[nl++] = {{p.x - LETTER_HALF_GAP, LETTER_Y, z}, r + open_letter};
      out->letters[nl++] = {{p.x + LETTER_HALF_GAP, LETTER_Y, z}, c + open_letter};
      const bool key = it.currency == OSSARY_KEY_CURRENCY;
      s32 digits[4];
      const s32 n = ossary_price_digits(it.price, digits);
      // Centres the number on the tombstone: three digits start at x - 0.15 and end at x + 0.15.
      const f32 left = p.x - 0.5f * DIGIT_GAP * f32(n - 1);
      for (s32 k = 0; k < n; ++k)
        out->digits[nd++] = {{left + DIGIT_GAP * f32(k), key ? HIDDEN_Y : DIGIT_Y, z}, digits[k]};
      const s32 frame = key && opened ? LABEL_OPEN_KEY : std::clamp(it.currency, 0, 6);
      out->currency[nc++] = {{p.x, CURRENCY_Y, p.z + (forward ? 0.22f : 0.085f)}, frame};
    }
  }
}

// Returns -1 once the next value leaves 0 to 255, which ends the loop in p_fade_fog. From 248 a
// step of 8 would reach 256, so that fade finishes at 248. A step of zero would never end.
s32 ossary_fog_next(s32 alpha, s32 step) {
  const s32 next = alpha + step;
  return next >= 0 && next <= 255 ? next : -1;
}

void noise_bag_init(noise_bag* bag) {
  for (s32 i = 0; i < NOISE_SOUNDS; ++i) bag->sounds[i] = NOISE_FIRST_SOUND + i;
  bag->left = NOISE_SOUNDS;
}

// Only the first n entries are still undrawn. With a, b, c, d left and r = 5, pick is 1: b is
// returned, the order becomes a, c, d, b, and three remain.
s32 noise_bag_draw(noise_bag* bag, u32 r) {
  if (bag->left <= 0) bag->left = NOISE_SOUNDS;
  const s32 n = bag->left;
  const s32 pick = s32(r % u32(n));
  const s32 sound = bag->sounds[pick];
  // The drawn sound goes behind those still in the bag.
  std::rotate(bag->sounds + pick, bag->sounds + pick + 1, bag->sounds + n);
  --bag->left;
  // Refilling only resets the count, since the array still holds every sound. The last sound of
  // one round can therefore come first in the next.
  if (bag->left == 0) bag->left = NOISE_SOUNDS;
  return sound;
}

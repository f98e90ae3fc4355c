// sound.cpp -- sounds: templates of bank sounds, played sounds as private copies of their
// command lists, the command interpreter, ramps, the tracks with their priority rule, pause and
// the game's play and handle operations.

#include <algorithm>
#include <cstring>

#include "audio/hsl/hsl_local.h"
#include "kernel/file/hvfile.h"

namespace {

constexpr f32 kReadyRetry = 0.01f;         // a sound waiting for its streams looks again
constexpr f32 kWaitForever = 10000000.0f;  // a negative delay: until stopped
constexpr f32 kLoopBreakDelay = 0.1f;      // a loop with a delay this long advances by time
constexpr f32 kShortestRamp = 0.01f;

bool disabled(const _hslCmdItem* item) { return static_cast<u8>(item->type) & HSL_ITEM_DISABLED; }
bool is_type(const _hslCmdItem* item, s8 type) { return item->type == type; }

_hslCmdItem* items_of(_hslSound* s) { return s->list->items; }
_hslCmdItem* end_of(_hslSound* s) { return s->list->items + s->list->itemCount; }

// A reference's name, or "" (an id or none).
const char* text_of(const _hslBank* bank, u32 reference) {
  const char* name = hslReferenceName(bank, reference);
  return name ? name : "";
}

// A sound record from the pool, neutral.
_hslSound* new_sound(_hslSystem* system) {
  ListNode* node = ListNodeAlloc(&g_hslSoundPool);
  if (!node) {
    hslDebugPrintf("Error!  Out of sound resources (HSL_MAX_SOUNDS=%d).\n", HSL_MAX_SOUNDS);
    return nullptr;
  }
  _hslSound* s = hslSoundOf(node);
  // The pool does not clear a record when it is used again, so the last user's fields are wiped
  // here before the neutral values that are not zero are set.
  std::memset(s, 0, sizeof *s);
  s->track = -1;
  s->volume = s->pitch = 1.0f;
  s->duckVolume = s->duckPitch = 1.0f;
  s->system = system;
  return s;
}

// The node is found from the record's address alone, so zeroing the record first does not get in
// the way.
void free_sound_node(_hslSound* s) {
  std::memset(s, 0, sizeof *s);  // no list: an old handle that still finds the node is invalid
  ListNodeFree(&g_hslSoundPool, hslSoundNode(s));
}

void unlink_node(ListNode* node) {
  // A sound that is in no list is left alone, so deactivating it a second time does no harm here.
  if (node->prevNext) ListRemove(node->prevNext);
}

// Frees a played sound's private command list and its wave copies.
void free_private_list(_hslSound* s) {
  if (!s->list) return;
  for (_hslCmdItem* it = items_of(s); it != end_of(s); ++it)
    if (it->wave) hslWaveFree(it->wave);
  hslFree(s->list);
  // The null list makes a second call harmless; the failure path of hslBankSoundPlay relies on
  // this after hslSoundAttach has already cleaned up.
  s->list = nullptr;
}

// The generation in the handle rejects a record that was freed and used again. The list test also
// rejects a record that has no commands.
_hslSound* sound_of_handle(hsl_sound_handle handle) {
  if (!handle) return nullptr;
  ListNode* node = ListNodeFind(&g_hslSoundPool, handle);
  if (!node) return nullptr;
  _hslSound* s = hslSoundOf(node);
  return s->list && s->list->itemCount > 0 ? s : nullptr;
}

// ---- Templates -------------------------------------------------------------------------------

void unload_template_waves(_hslSound* t) {
  for (_hslCmdItem* it = items_of(t); it != end_of(t); ++it)
    if (is_type(it, HSL_ITEM_PLAY) && it->wave) {
      // Template copies were made without a buffer and go back through uncopy, whereas a played
      // sound's copies go through hslWaveFree.
      it->wave->ops->uncopy(it->wave);
      it->wave = nullptr;
    }
}

// The loaded wave of a play item's wave record (loading it on first use), or null with a
// report.
_hslWave* loaded_wave(_hslBank* bank, const _hslCmdItem* item) {
  _hslWaveRecord* rec = hslBankWavesFind(bank, item->reference);
  if (!rec) {
    if (const char* name = hslReferenceName(bank, item->reference))
      hslDebugPrintf("Can't find wave %s!\n", name);
    else
      hslDebugPrintf("Can't find wave %08x!\n", item->reference);
    return nullptr;
  }
  // The loaded wave stays in the bank's wave record and is shared by all play items that refer to
  // it. A failed load leaves the field null, so the next request tries again.
  if (!rec->wave) {
    _ConsoleFileEntry* entry = hslBankFileEntryFind(bank, rec->reference);
    const hslWaveOps* ops =
        (rec->flags & HSL_WAVE_STREAMED) ? &hslStreamWaveOps : &hslStaticWaveOps;
    rec->wave = entry ? ops->load(bank, entry) : nullptr;
    if (!rec->wave) {
      hslReportWave("Unable to load wave", bank, rec->reference);
      return nullptr;
    }
  }
  return rec->wave;
}

// ---- Playing ---------------------------------------------------------------------------------

// The mix-independent settings a play item gives its wave.
void start_wave(_hslSound* s, _hslCmdItem* item) {
  _hslWave* w = item->wave;
  if (!w) {
    hslDebugPrintf("hslUpdateSound: play item %d has no wave\n",
                   static_cast<int>(item - items_of(s)));
    return;
  }
  w->volume = item->volume;
  w->pan = item->pan;
  w->pitch = item->pitch;
  // A count of 1 plays the wave once; any other count, 0 included, sets the loop flag below.
  w->loopCount = item->count;
  w->startArg = item->arg;
  // The same wave copy is started again when a command loop returns to this item, so the old loop
  // and duck bits are cleared before the item's own are set.
  w->flags = (w->flags & ~(HSL_WAVEF_LOOP | HSL_WAVEF_DUCK)) |
             (item->count != 1 ? HSL_WAVEF_LOOP : 0) |
             ((item->flags & HSL_ITEM_FLAG_DUCK) ? HSL_WAVEF_DUCK : 0);
  w->sound = s;
  hslWavePlay(w);
}

void run_callback(_hslSound* s, const _hslCmdItem* item) {
  // The system pointer is taken now because the callback may stop and free the sound; after the
  // call only sys is used.
  _hslSystem* sys = s->system;
  const char* name = text_of(s->bank, item->reference);
  const char* argument = text_of(s->bank, item->reference2);
  for (hslCallbackEntry* e = sys->callbacks; e; e = e->next) {
    // Names match without regard to case and the first match ends the search, even when its
    // function is null.
    if (hvFileStringCompareIgnoreCase(e->name, name) != 0) continue;
    if (!e->function) {
      hslDebugPrintf("NULL Callback: %s(%s)\n", name, argument);
      return;
    }
    const BOOL autoUpdate = sys->autoUpdate;
    // Stopping or playing a sound calls hslUpdate while autoUpdate is on. It is turned off so that
    // such calls from the callback do not start an update in the middle of this one.
    sys->autoUpdate = FALSE;
    e->function(argument);
    sys->autoUpdate = autoUpdate;
    return;
  }
  hslDebugPrintf("Unregistered Callback: %s(%s)\n", name, argument);
}

// Starts a ramp from the item: on the system's duck or master settings, one wave of the sound,
// or the sound.
void hslDoAdjust(_hslSound* s, const _hslCmdItem* item, f32 now) {
  ListNode* node = ListNodeAlloc(&g_hslAdjustPool);
  // With no free ramp the item has no effect and the settings stay as they are.
  if (!node) return;
  _hslAdjust* a = static_cast<_hslAdjust*>(node->element);
  std::memset(a, 0, sizeof *a);
  _hslSystem* sys = s->system;
  // The item's bits are copied unchanged and then tested as HSL_ADJUST_ flags, so the two sets of
  // constants must keep equal values. Duck wins when both bits are set.
  a->flags = item->flags & (HSL_ITEM_FLAG_SYSTEM_DUCK | HSL_ITEM_FLAG_SYSTEM_MASTER);
  a->sound = s;
  if (a->flags & HSL_ADJUST_SYSTEM_DUCK) {
    a->startVolume = sys->duckVolume, a->startPan = sys->duckPan, a->startPitch = sys->duckPitch;
  } else if (a->flags & HSL_ADJUST_SYSTEM_MASTER) {
    a->startVolume = sys->masterVolume, a->startPan = sys->masterPan;
    a->startPitch = sys->masterPitch;
  } else if (item->arg >= 0 && item->arg < s->list->itemCount && items_of(s)[item->arg].wave) {
    a->wave = items_of(s)[item->arg].wave;
    a->startVolume = a->wave->volume, a->startPan = a->wave->pan, a->startPitch = a->wave->pitch;
  } else {
    a->startVolume = s->volume, a->startPan = s->pan, a->startPitch = s->pitch;
  }
  // The start values above are the settings at this moment, so a ramp begun while another is
  // running continues from the level reached.
  a->startTime = now;
  a->endTime = now + item->duration;
  a->volume = item->volume;
  a->pan = item->pan;
  a->pitch = item->pitch;
  // System ramps go on the system's list and so outlast the sound that began them; ramps of the
  // sound or its waves are freed with it in hslSoundDeactivate.
  ListInsert(a->flags ? &sys->systemAdjusts : &s->adjusts, node);
}

// The loop-back item: 1 when the sound jumped back (current is then the loop start).
bool loop_back(_hslSound* s, _hslCmdItem* item, bool* stopUpdate) {
  // arg2 counts the finished turns. With a count of 3 it reaches 1 and 2 and jumps back, then
  // reaches 3, is reset and lets the list go on, so the body runs three times. A count of 0 loops
  // without end.
  if (item->count != 0 && ++item->arg2 >= item->count) {
    item->arg2 = 0;
    return false;
  }
  _hslCmdItem* target = items_of(s);  // without a loop start, the list's start
  for (_hslCmdItem* it = item; it-- != items_of(s);)
    if (is_type(it, HSL_ITEM_LOOP_START)) {
      target = it;
      break;
    }
  // A loop whose turn takes less than 0.1 s goes round at most once per update: without
  // delays it would run for ever within one update, and with very small ones nearly so. A turn
  // takes the delays of the enabled items after the loop start, up to the loop back.
  f32 turn = 0.0f;
  // Delays of 0.05 and 0.04 add up to 0.09, which is below the limit, so the update stops after
  // this jump. A negative delay counts as a very long one and never triggers the stop.
  for (_hslCmdItem* it = target + 1; it <= item; ++it)
    if (!disabled(it)) turn += it->delay < 0.0f ? kWaitForever : it->delay;
  if (turn < kLoopBreakDelay) *stopUpdate = true;
  s->current = target;
  return true;
}

bool ready_to_run(_hslSound* s) {
  // All play items are checked, not just the first, so that a later wave of the sound is not held
  // up once its commands have begun.
  for (_hslCmdItem* it = items_of(s); it != end_of(s); ++it)
    if (is_type(it, HSL_ITEM_PLAY) && it->wave && !hslWaveIsReady(it->wave)) return false;
  return true;
}

// Plays the first item's wave now (sounds that ask for it), moving on to the second item.
void play_first_now(_hslSound* s, f32 now) {
  _hslCmdItem* first = items_of(s);
  if (is_type(first, HSL_ITEM_PLAY)) start_wave(s, first);
  // A list with a single item has nothing left to run, which a null current expresses.
  s->current = first + 1 < end_of(s) ? first + 1 : nullptr;
  s->time = now;
  if (s->current && !disabled(s->current))
    s->time += s->current->delay < 0.0f ? kWaitForever : s->current->delay;
}

// Takes a track for the sound under the priority rule; false when it may not play.
bool take_track(_hslSound* s) {
  _hslSystem* sys = s->system;
  if (s->track == -1) {
    // Tracks below trackCount are exclusive and are used only when asked for by number; a sound
    // with track -1 takes the first free one above them.
    for (int t = sys->trackCount; t < HSL_MAX_TRACKS; t++)
      if (!sys->tracks[t].sound) {
        s->track = t;
        break;
      }
    if (s->track == -1) {
      hslDebugPrintf("Can't find any free HSL tracks\n");
      return false;
    }
  } else if (s->track < 0 || s->track >= sys->trackCount) {
    hslDebugPrintf("sound->track larger than number of tracks in hslInit: %d > %d\n", s->track,
                   sys->trackCount);
    return false;
  } else if (_hslSound* old = sys->tracks[s->track].sound) {
    // Equal priority replaces the old sound: a new sound of priority 5 displaces another 5 but is
    // refused by a 6.
    if (old->priority > s->priority) return false;
    hslSoundDeactivate(old, (old->flags & HSL_SOUND_AUTO_RELEASE) ? TRUE : FALSE);
    // Deactivating without release leaves the track pointing at the old sound, so it is cleared
    // here.
    if (sys->tracks[s->track].sound == old) sys->tracks[s->track].sound = nullptr;
  }
  sys->tracks[s->track].sound = s;
  return true;
}

bool hslSoundPlayNow(_hslSound* s) {
  _hslSystem* sys = s->system;
  if (!take_track(s)) return false;
  // arg2 holds the turn count of each loop back and has to start at 0.
  for (_hslCmdItem* it = items_of(s); it != end_of(s); ++it)
    if (is_type(it, HSL_ITEM_LOOP_BACK)) it->arg2 = 0;
  const f32 now = hslGetTime();
  // This path starts the first wave at once, without its delay and without waiting for the sound's
  // other waves to be ready.
  if ((s->flags & HSL_SOUND_PLAY_FIRST) && !disabled(items_of(s))) {
    play_first_now(s, now);
  } else {
    s->current = items_of(s);
    s->time = now + (s->current->delay < 0.0f ? kWaitForever : s->current->delay);
  }
  // The sound must be in the active list and flagged before the update below, which may already
  // run its first commands.
  ListInsert(&sys->activeSounds, hslSoundNode(s));
  s->flags |= HSL_SOUND_ACTIVE;
  if (sys->autoUpdate) hslUpdate(sys);
  return true;
}

// A private copy of the template's list, each play item with a new wave copy and buffer.
bool hslSoundAttach(_hslSound* s, _hslBankSound* bankSound) {
  _hslSound* t = bankSound->loaded;
  const s32 n = t->list->itemCount;
  // The header and its items share one block, so a single hslFree releases both.
  const u32 bytes = sizeof(_hslSoundRecord) + static_cast<u32>(n) * sizeof(_hslCmdItem);
  _hslSoundRecord* list = static_cast<_hslSoundRecord*>(hslAlloc(bytes, "hsl command list"));
  if (!list) return false;
  *list = *t->list;
  // The copied header still points at the template's items, so it is redirected to the space
  // behind it.
  list->items = reinterpret_cast<_hslCmdItem*>(list + 1);
  std::memcpy(list->items.get(), t->list->items.get(), static_cast<u32>(n) * sizeof(_hslCmdItem));
  s->list = list;
  for (_hslCmdItem* it = items_of(s); it != end_of(s); ++it) {
    // At this point the item still holds the template's wave, because the items were copied byte
    // for byte.
    if (!it->wave) continue;
    _hslWave* w = it->wave->ops->copy(it->wave, true);
    it->wave = w;
    if (!w) {
      // The items not yet reached still point at the template's waves. They are cleared so that
      // free_private_list frees only the copies made here.
      for (_hslCmdItem* rest = it + 1; rest != end_of(s); ++rest) rest->wave = nullptr;
      free_private_list(s);
      return false;
    }
    w->sound = s;
  }
  s->current = items_of(s);
  s->time = 0.0f;
  s->pauseTime = 0.0f;
  // The commands wait until hslUpdateSound finds all of the sound's waves ready.
  s->waitingForReady = TRUE;
  return true;
}

}  // namespace

ListNode* hslSoundNode(const _hslSound* s) {
  // Elements and nodes share their index, so the distance from the first element gives the node.
  // The sound must be a record of this pool.
  const u32 index = static_cast<u32>((reinterpret_cast<const u8*>(s) - g_hslSoundPool.elements) /
                                     g_hslSoundPool.elementSize);
  return &g_hslSoundPool.nodes[index];
}

hsl_sound_handle hslSoundHandle(const _hslSound* s) {
  return ListNodeID(&g_hslSoundPool, hslSoundNode(s));
}

_hslSound* hslSoundLoad(_hslSystem* system, _hslBank* bank, _hslBankSound* bankSound, u32 flags,
                        bool* fault) {
  *fault = false;
  _hslSound* t = new_sound(system);
  if (!t) return nullptr;
  // A template uses the bank's record itself, not a copy, so the waves stored in its items below
  // are written into the bank.
  t->list = bankSound->record;
  t->bank = bank;
  t->bankSound = bankSound;
  t->flags = flags;
  for (_hslCmdItem* it = items_of(t); it != end_of(t); ++it) {
    if (!is_type(it, HSL_ITEM_PLAY)) continue;
    _hslWave* wave = loaded_wave(bank, it);
    _hslWave* copy = wave ? wave->ops->copy(wave, false) : nullptr;
    if (wave && !copy) hslDebugPrintf("hslSoundLoad: Wave Copy Failed\n");
    // One missing wave fails the whole sound. *fault tells the caller that a wave was the cause,
    // while null without it means the pool was empty.
    if (!copy) {
      *fault = true;
      // Copies made for earlier items are given back here; items without a wave are passed over.
      hslSoundUnload(t);
      return nullptr;
    }
    it->wave = copy;
  }
  return t;
}

void hslSoundUnload(_hslSound* t) {
  if (!t) return;
  unload_template_waves(t);
  free_sound_node(t);
}

void hslBankSoundUnUse(_hslBankSound* bankSound) {
  _hslSound* t = bankSound->loaded;
  if (!t) return;
  // Each call gives back one use counted in hslBankSoundPlay. A template that is not loaded on
  // demand stays loaded at a count of 0.
  if (--t->useCount < 0) {
    hslDebugPrintf("hslBankSoundUnUse: template use count fell below 0\n");
    t->useCount = 0;
  }
  if ((bankSound->flags & HSL_SOUND_LOAD_ON_DEMAND) && t->useCount == 0) {
    hslSoundUnload(t);
    // A null pointer makes the next play load the template again.
    bankSound->loaded = nullptr;
  }
}

void hslSoundDeactivate(_hslSound* s, BOOL release) {
  _hslSystem* sys = s->system;
  while (s->waves) hslWaveStop(s->waves);
  while (s->adjusts) ListNodeFree(&g_hslAdjustPool, ListRemove(&s->adjusts));
  if (release) {
    // The track may already belong to a newer sound that displaced this one, so it is cleared only
    // if it still points here.
    if (s->track >= 0 && sys->tracks[s->track].sound == s) sys->tracks[s->track].sound = nullptr;
    s->track = -1;
  }
  // The sound leaves the active list before the update below, so that pass does not visit it.
  unlink_node(hslSoundNode(s));
  s->flags &= ~HSL_SOUND_ACTIVE;
  if (sys->autoUpdate) hslUpdate(sys);
  if (release) {
    // The bank sound is read first because free_sound_node zeroes the record. The template is
    // given back last, after the private copies made from it are gone.
    _hslBankSound* bankSound = s->bankSound;
    free_private_list(s);
    free_sound_node(s);
    if (bankSound) hslBankSoundUnUse(bankSound);
  }
}

void hslSoundEnd(_hslSound* s) { hslSoundDeactivate(s, TRUE); }

void hslUpdateSound(_hslSystem*, ListNode* node, f32 now) {
  _hslSound* s = hslSoundOf(node);
  if (s->pauseTime != 0.0f) return;
  if (s->waitingForReady) {
    if (!ready_to_run(s)) {
      s->time = now + kReadyRetry;
      return;
    }
    // If the due time passed during the wait, the schedule starts from now, so the later items
    // keep their spacing instead of being rushed to catch up.
    s->time = std::max(s->time, now);
    s->waitingForReady = FALSE;
  }
  // The handle is taken while the sound surely exists; after a callback the record may be freed,
  // and only the handle can show that.
  const hsl_sound_handle self = hslSoundHandle(s);
  bool stopUpdate = false;
  // All items that are due run in one update. A disabled item is passed at once and adds no delay.
  while (s->current && !stopUpdate && (s->time <= now || disabled(s->current))) {
    _hslCmdItem* item = s->current;
    if (!disabled(item)) {
      switch (item->type) {
        case HSL_ITEM_PLAY: start_wave(s, item); break;
        case HSL_ITEM_ADJUST: hslDoAdjust(s, item, now); break;
        case HSL_ITEM_CALLBACK:
          run_callback(s, item);
          // Nothing of s may be touched once the callback has stopped it, so the update ends here.
          if (!hslSoundIsValid(self)) return;  // the callback stopped it
          break;
        case HSL_ITEM_LOOP_BACK: loop_back(s, item, &stopUpdate); break;
        case HSL_ITEM_END:
          s->current = nullptr;
          // The end command frees the sound whether or not it has HSL_SOUND_AUTO_RELEASE, so the
          // loop must not continue with s.
          hslSoundEnd(s);
          return;
        case HSL_ITEM_STOP_WAVE:
          // arg is an index into this sound's own items, as for a ramp on a wave.
          if (item->arg >= 0 && item->arg < s->list->itemCount) {
            _hslCmdItem* target = &items_of(s)[item->arg];
            if (!disabled(target) && target->wave) hslWaveStop(target->wave);
          }
          break;
        default: break;  // nothing to do, or a loop start
      }
    }
    // After a jump back, current is the loop start, so this step goes on to the item behind it and
    // the loop start's own delay is not repeated.
    _hslCmdItem* next = s->current + 1;
    s->current = next < end_of(s) ? next : nullptr;
    if (s->current && !disabled(s->current))
      s->time = s->current->delay < 0.0f ? kWaitForever : s->time + s->current->delay;
  }
}

BOOL hslUpdateAdjust(_hslSystem* sys, ListNode* node, f32 now) {
  _hslAdjust* a = static_cast<_hslAdjust*>(node->element);
  const f32 length = a->endTime - a->startTime;
  // A ramp shorter than 0.01 s is applied in one step, which also avoids dividing by a length of
  // zero.
  const bool done = now >= a->endTime || length < kShortestRamp;
  const f32 t = done ? 1.0f : std::clamp((now - a->startTime) / length, 0.0f, 1.0f);
  // From 1.0 to 0.0 between seconds 10 and 12, an update at 10.5 gives t = 0.25 and a volume of
  // 0.75.
  const f32 volume = a->startVolume + (a->volume - a->startVolume) * t;
  const f32 pan = a->startPan + (a->pan - a->startPan) * t;
  const f32 pitch = a->startPitch + (a->pitch - a->startPitch) * t;
  // The flags are tested before the wave and the sound, so a system ramp never touches its sound,
  // which may be gone by then.
  if (a->flags & HSL_ADJUST_SYSTEM_DUCK) {
    sys->duckVolume = volume, sys->duckPan = pan, sys->duckPitch = pitch;
  } else if (a->flags & HSL_ADJUST_SYSTEM_MASTER) {
    sys->masterVolume = volume, sys->masterPan = pan, sys->masterPitch = pitch;
  } else if (a->wave) {
    a->wave->volume = volume, a->wave->pan = pan, a->wave->pitch = pitch;
  } else {
    a->sound->volume = volume, a->sound->pan = pan, a->sound->pitch = pitch;
  }
  if (!done) return TRUE;
  // Freeing reuses the node's next field for the free list, so a caller walking the ramps must
  // take the next node before this call.
  ListNodeFree(&g_hslAdjustPool, ListRemove(node->prevNext));
  return FALSE;
}

void hslUpdateTracks(_hslSystem* sys) {
  const BOOL autoUpdate = sys->autoUpdate;
  // Releasing and starting sounds below would otherwise each call hslUpdate from inside this pass.
  sys->autoUpdate = FALSE;
  for (int t = 0; t < sys->trackCount; t++) {
    hslTrack& track = sys->tracks[t];
    _hslSound* s = track.sound;
    if (s && (s->flags & HSL_SOUND_ACTIVE)) continue;
    // The priority is read before the sound may be freed; the next queued sound inherits it, or
    // gets 0 when the track was empty.
    const s32 priority = s ? s->priority : 0;
    if (s) {
      track.sound = nullptr;
      hslSoundDeactivate(s, (s->flags & HSL_SOUND_AUTO_RELEASE) ? TRUE : FALSE);
    }
    while (track.queueCount > 0) {
      _hslBankSound* next = track.queue[track.queueHead];
      track.queueHead = (track.queueHead + 1) % HSL_TRACK_QUEUE_LENGTH;
      track.queueCount--;
      // The first entry that starts ends the loop; one that fails is dropped and the next is
      // tried, so a bad entry does not block the queue.
      if (hslBankSoundPlay(next, t, priority, 0, 1.0f, 0.0f, 1.0f)) break;
      hslDebugPrintf("Track %d failed to play next in Q; skipping\n", t);
    }
  }
  sys->autoUpdate = autoUpdate;
}

BOOL hslTrackQueueSound(_hslSystem* sys, s32 track, _hslBank* bank, s32 index) {
  // The ids table holds sound numbers from 1, with 0 or less meaning no sound; number 5 is
  // sounds[4].
  if (!sys || !bank || track < 0 || track >= sys->trackCount || index < 0 ||
      index >= bank->idCount || bank->ids[index] < 1 || bank->ids[index] > bank->soundCount)
    return FALSE;
  hslTrack& t = sys->tracks[track];
  if (t.queueCount == HSL_TRACK_QUEUE_LENGTH) return FALSE;
  // The queue is a ring: if its length were 8, a head of 6 and a count of 3 would put the new
  // entry in slot 1.
  t.queue[(t.queueHead + t.queueCount) % HSL_TRACK_QUEUE_LENGTH] =
      &bank->sounds[bank->ids[index] - 1];
  t.queueCount++;
  return TRUE;
}

// ---- The game's operations -------------------------------------------------------------------

hsl_sound_handle hslBankSoundPlay(_hslBankSound* bs, s32 track, s32 priority, u32 flags, f32 volume,
                                  f32 pan, f32 pitch) {
  _hslBank* bank = bs->bank;
  _hslSystem* sys = bank->system;
  // This is the position in the bank's sound array, used for the reports; it is not the index the
  // game passes to hslBankPlayVol.
  const s32 id = static_cast<s32>(bs - bank->sounds.get());
  if (bs->record->itemCount <= 0) {
    hslDebugPrintf("hslBankPlayVol: sound %d has no commands\n", id);
    return 0;
  }
  _hslSound* t = bs->loaded;
  // Only sounds marked as loaded on demand may be loaded here; the others need their template
  // beforehand.
  if (!t && !(bs->flags & HSL_SOUND_LOAD_ON_DEMAND)) {
    hslDebugPrintf("hslBankSoundUse nonLOD sound wasn't loaded: \"%d\"\n", id);
    return 0;
  }
  _hslSound* s = new_sound(sys);
  if (!s) {
    hslDebugPrintf("hslBankSoundUse sound array exhausted: \"%d\"\n", id);
    return 0;
  }
  s->flags = (t ? t->flags : bs->flags) | flags;
  s->track = track;
  s->priority = priority;
  s->volume = volume;
  s->pan = pan;
  s->pitch = pitch;
  s->bank = bank;
  s->bankSound = bs;
  if (t) {
    // The use is counted before the copy is made, so the hslBankSoundUnUse on the failure path
    // below always has a use to give back.
    t->useCount++;
  } else {
    bool fault;
    t = hslSoundLoad(sys, bank, bs, bs->flags, &fault);
    if (!t) {
      hslDebugPrintf("Unable to load async sound.\n");
      free_sound_node(s);
      return 0;
    }
    t->useCount = 1;
    bs->loaded = t;
  }
  // The template's waves are marked before hslSoundAttach copies them.
  if (s->flags & HSL_SOUND_MARK_WAVES)
    for (_hslCmdItem* it = items_of(t); it != end_of(t); ++it)
      if (it->wave) it->wave->flags |= HSL_WAVEF_MARKED;
  // A refused sound has not been entered in its track or in the active list, so freeing its list
  // and record is enough. An on-demand template with no other user is unloaded as well.
  if (!hslSoundAttach(s, bs) || !hslSoundPlayNow(s)) {
    hslDebugPrintf("Error: async sound did not play.  ID = %d\n", id);
    free_private_list(s);
    free_sound_node(s);
    hslBankSoundUnUse(bs);
    return 0;
  }
  return hslSoundHandle(s);
}

hsl_sound_handle hslBankPlaySound(_hslBank* bank, s32 index, s32 track, s32 priority, u32 flags,
                                  f32 volume, f32 pan, f32 pitch) {
  if (!bank) {
    hslDebugPrintf("hslBankPlayVol: NULL bank pointer.\n");
    return 0;
  }
  if (index < 0 || index >= bank->idCount) {
    hslDebugPrintf("hslBankFindID ID %d out of range (%d).\n", index, bank->idCount);
    return 0;
  }
  // An entry of 0 gives -1, which the check below reports as an ID that does not exist.
  const s32 bi = bank->ids[index] - 1;
  if (bi < 0 || bi >= bank->soundCount) {
    hslDebugPrintf("hslBankFindID ID %d doesn't exist (index==%d)\n", index, bi);
    return 0;
  }
  return hslBankSoundPlay(&bank->sounds[bi], track, priority, flags, volume, pan, pitch);
}

hsl_sound_handle hslBankPlayVol(_hslBank* bank, s32 index, s32 track, s32 priority, u32 flags,
                                f32 volume) {
  return hslBankPlaySound(bank, index, track, priority, flags, volume, 0.0f, 1.0f);
}

hsl_sound_handle hslBankPlayVolPanPitch(_hslBank* bank, s32 index, s32 track, s32 priority,
                                        u32 flags, f32 volume, f32 pan, f32 pitch) {
  return hslBankPlaySound(bank, index, track, priority, flags, volume, pan, pitch);
}

BOOL hslSoundIsValid(hsl_sound_handle handle) { return sound_of_handle(handle) ? TRUE : FALSE; }

void hslSoundStop(hsl_sound_handle handle) {
  // The sound is released even without HSL_SOUND_AUTO_RELEASE, so the handle is invalid
  // afterwards.
  if (_hslSound* s = sound_of_handle(handle))
    hslSoundDeactivate(s, TRUE);
  else
    hslDebugPrintf("hslSoundStop: invalid sound handle %08x\n", handle);
}

void hslSoundSetVol(hsl_sound_handle handle, f32 volume) {
  // Only the sound's own setting changes here; a ramp running on the sound overwrites it at its
  // next step.
  if (_hslSound* s = sound_of_handle(handle))
    s->volume = volume;
  else
    hslDebugPrintf("hslSoundSetVol: invalid sound handle %08x\n", handle);
}

void hslSoundSetPan(hsl_sound_handle handle, f32 pan) {
  // As with the volume, a running ramp on the sound replaces this value.
  if (_hslSound* s = sound_of_handle(handle))
    s->pan = pan;
  else
    hslDebugPrintf("hslSoundSetPan: invalid sound handle %08x\n", handle);
}

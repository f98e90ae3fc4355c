// snd_music_test.cpp -- the sound system's start, master volume, ducking, muting and pausing;
// the arena's music by round with its routines, finish and end stings; tracked sounds heard from
// the camera, and the volume of a distance.

#include <cmath>

#include "kernel/mem/game_heaps.h"
#include "tests/audio/game/snd_fixture.h"

namespace {

using fake_hsl::g;

class SystemTest : public SoundTest {};

TEST_F(SystemTest, StartingTheLibrary) {
  EXPECT_NE(msi, nullptr);  // the fixture started it
  EXPECT_EQ(g.init.size, 12u);
  EXPECT_EQ(g.init.flags, 1u);
  EXPECT_EQ(g.init.trackCount, 3);
  EXPECT_EQ(g.sysinit.size, 20u);
  EXPECT_EQ(g.sysinit.flags, 0u);
  EXPECT_EQ(g.sysinit.firstVoice, 0);
  EXPECT_EQ(g.sysinit.voiceCount, 64);
  EXPECT_EQ(g.sysinit.aramBase, ARAM_HSL_GetBase());
  EXPECT_EQ(g.sysinit.aramSize, ARAM_HSL_GetSize());
  EXPECT_EQ(g.wave_path, "/cdrom/sndsgc/");

  g.init_fails = true;
  // The fixture's successful start already recorded a path, so it is cleared here; if it stays
  // empty, the failed start returned before setting one.
  g.wave_path.clear();
  EXPECT_EQ(init_sounds(), 0);
  EXPECT_EQ(msi, nullptr);
  EXPECT_TRUE(g.wave_path.empty());
}

TEST_F(SystemTest, VolumesDuckingMutingAndPausing) {
  snd_set_game_vol(0.5f);
  EXPECT_FLOAT_EQ(snd_get_game_vol(), 0.5f);
  // Volumes outside 0 to 1 are refused, not clamped: after 1.2 and -0.1 the volume is still the
  // 0.5 set before. Ducking differs, as 1.2 becomes 1 and -3 becomes 0.
  snd_set_game_vol(1.2f);
  snd_set_game_vol(-0.1f);
  EXPECT_FLOAT_EQ(snd_get_game_vol(), 0.5f);
  duck_sounds(1.2f);
  EXPECT_FLOAT_EQ(g.duck, 1.0f);
  duck_sounds(-3.0f);
  EXPECT_FLOAT_EQ(g.duck, 0.0f);

  duck_sounds(0.7f);
  mute_all_game_sounds();
  // Muting is a flag and not a count: after two calls sounds_muted is 1, and a single unmute
  // clears it.
  mute_all_game_sounds();
  EXPECT_FLOAT_EQ(g.duck, 0.0f);
  EXPECT_EQ(sounds_muted, 1);
  unmute_all_game_sounds();
  // Unmuting sets the duck level to full; the 0.7 in force before the mute is not brought back.
  EXPECT_FLOAT_EQ(g.duck, 1.0f);
  EXPECT_EQ(sounds_muted, 0);

  pause_all_game_sounds();
  unpause_all_game_sounds();
  EXPECT_EQ(g.pause_all, 1);
  EXPECT_EQ(g.unpause_all, 1);

  msi = nullptr;  // without sound nothing is asked of the library
  mute_all_game_sounds();
  pause_all_game_sounds();
  // Both values are left over from before the calls: 0 from the unmute, 1 from the earlier pause.
  EXPECT_EQ(sounds_muted, 0);
  EXPECT_EQ(g.pause_all, 1);
}

// ---- Arena music -----------------------------------------------------------------------------

class MusicTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // Must follow the base set-up, which puts the bank rows back to their start values and makes
    // the fake forget its banks. Without a loaded soundtrack bank the music requests would have
    // nothing to play from.
    load_bank(SB_SOUNDTRACK);
    start_calls = end_calls = 0;
  }
  // The id a play stands for (the arena row's ids all lie in the soundtrack bank).
  static s32 id_of(const fake_hsl::play& p) {
    // Counts from the first tune's index, which works while the row's ids have consecutive indices
    // in the bank: a play two past the index of 6988 is 6990.
    return 6988 + p.index - static_cast<s32>(rv_sound_table[6988].sound_index);
  }
  static s32 last_id() { return id_of(last_play()); }
  // Searches the record of plays, which keeps sounds that have since stopped, so the answer tells
  // what a handle was started for and not that it still sounds. A handle with no recorded play
  // gives -1.
  static s32 id_playing_as(hsl_sound_handle h) {
    for (const fake_hsl::play& p : g.plays) {
      if (p.handle == h) return id_of(p);
    }
    return -1;
  }
  // Static so that the arena routines, lambdas without captures, can count in them; set-up zeroes
  // them because they outlive each test.
  static inline s32 start_calls, end_calls;
};

TEST_F(MusicTest, TheTuneFollowsTheRoundAndTheSecondMusicRunsOn) {
  // Rounds 0 and 1 take the row's first tune, and rounds 2 and 5 the second.
  struct Case {
    s32 round, tune;
  } cases[] = {{0, 6988}, {1, 6988}, {2, 6989}, {5, 6989}};
  for (const Case& c : cases) {
    round = c.round;
    const hsl_sound_handle old = bgnd_music_ptr1;
    start_tunes();
    // On the first pass there is no earlier tune and old is 0; on later passes the tune is stopped
    // and started anew, even when the id is the same.
    EXPECT_FALSE(old && hslSoundIsValid(old));
    EXPECT_EQ(id_playing_as(bgnd_music_ptr1), c.tune);
    EXPECT_EQ(id_playing_as(bgnd_music_ptr2), 6990);
  }
  // Four tunes, one for each pass, plus one second music. The second music is requested after the
  // tune, so it is plays[1].
  EXPECT_EQ(g.plays.size(), 5u);  // the second music started once
  EXPECT_EQ(g.plays[1].track, 0);

  fake_hsl::end_sound(bgnd_music_ptr2);  // ended: it starts again
  start_tunes();
  EXPECT_EQ(last_id(), 6990);
}

TEST_F(MusicTest, StingsReplaceTheTune) {
  start_tunes();
  const hsl_sound_handle tune = bgnd_music_ptr1;
  finish_music();
  EXPECT_FALSE(hslSoundIsValid(tune));
  EXPECT_EQ(last_id(), 6991);
  EXPECT_EQ(bgnd_music_ptr1, last_play().handle);
  end_music();
  EXPECT_EQ(last_id(), 6992);
  EXPECT_EQ(bgnd_music_ptr1, last_play().handle);

  // An id of -1 means no sting: the previous one still gives way and the handle becomes 0, so
  // after stop_tunes nothing is left live.
  arena_row.end_music = -1;
  end_music();
  EXPECT_EQ(bgnd_music_ptr1, 0u);
  stop_tunes();
  EXPECT_EQ(bgnd_music_ptr2, 0u);
  EXPECT_TRUE(g.live.empty());
}

TEST_F(MusicTest, AnArenasRoutinesTakeThePlaceOfItsTunes) {
  // The routine replaces just the tune; the second music is still started by start_tunes itself.
  arena_row.music_start = [](const bgnd_sound_row* row) {
    EXPECT_EQ(row, &arena_row);
    ++start_calls;
  };
  arena_row.music_end = [](const bgnd_sound_row*) { ++end_calls; };
  start_tunes();
  EXPECT_EQ(start_calls, 1);
  ASSERT_EQ(g.plays.size(), 1u);  // only the second music
  EXPECT_EQ(last_id(), 6990);
  end_music();
  EXPECT_EQ(end_calls, 1);
  EXPECT_EQ(g.plays.size(), 1u);  // no end sting
}

TEST_F(MusicTest, ArenasWithoutGenericMusic) {
  // The values just below and just above the valid arena indices. The fixture's arena row is still
  // available, so it is the index alone that keeps the music silent.
  for (s32 a : {-1, SND_ARENAS}) {
    arena = a;
    start_tunes();
    finish_music();
    end_music();
  }
  EXPECT_TRUE(g.plays.empty());

  static s32 calls[3];
  snd_services.duskmere_start_music = [] { ++calls[0]; };
  snd_services.duskmere_finish_music = [] { ++calls[1]; };
  snd_services.duskmere_stop_music = [] { ++calls[2]; };
  arena = SND_OWN_MUSIC_ARENA;
  have_arena_row = false;
  start_tunes();
  finish_music();
  end_music();
  EXPECT_EQ(calls[0] + calls[1] + calls[2], 3);
  EXPECT_TRUE(g.plays.empty());

  // Another arena standing in for that row plays the tunes its own row names.
  static s32 asked;
  // A nonzero answer sends the music calls to the arena row instead of the three routines, whose
  // total therefore stays at 3 below.
  snd_services.arena_stands_in = [](s32 a) {
    asked = a;
    return 1;
  };
  have_arena_row = true;
  start_tunes();
  EXPECT_EQ(asked, SND_OWN_MUSIC_ARENA);
  EXPECT_EQ(id_playing_as(bgnd_music_ptr1), 6988);
  EXPECT_EQ(id_playing_as(bgnd_music_ptr2), 6990);
  finish_music();
  EXPECT_EQ(id_playing_as(bgnd_music_ptr1), 6991);
  end_music();
  EXPECT_EQ(id_playing_as(bgnd_music_ptr1), 6992);
  EXPECT_EQ(calls[0] + calls[1] + calls[2], 3);
}

// ---- Tracked sounds --------------------------------------------------------------------------

TEST(DistanceVolume, FallsFromNearToFar) {
  // Between the distances the volume is (far - d) / (far - near): for 6, 10 and 2 that is 4 / 8 =
  // 0.5. It is not capped inside the near distance, so d = 0 gives 10 / 8 = 1.25; from the far
  // distance on it is 0.
  struct Case {
    f32 d, far, near, volume;
  } cases[] = {{10, 10, 2, 0},
               {12, 10, 2, 0},
               {2, 10, 2, 1},
               {6, 10, 2, 0.5f},
               {0, 10, 2, 1.25f},
               // far equal to near: a step at that distance
               {4.999f, 5, 5, 1},
               {5, 5, 5, 0},
               {0, 0, 0, 0}};
  for (const Case& c : cases) {
    const f32 v = snd_distance_volume(c.d, c.far, c.near);
    EXPECT_FALSE(std::isnan(v));
    EXPECT_FLOAT_EQ(v, c.volume) << c.d << " " << c.far << " " << c.near;
  }
}

constexpr s32 kFirstArena = 10;  // the first arena bank, which holds sound 110

class TrackingTest : public SoundTest {
 protected:
  static inline RVVECTOR camera;
  static inline bool camera_alive;

  void SetUp() override {
    SoundTest::SetUp();
    load_bank(kFirstArena);
    camera = {0, 0, 0};
    camera_alive = true;
    // The return value says whether there is a camera; the tracking process ends when it is false.
    snd_services.camera_position = [](RVVECTOR* out) {
      *out = camera;
      return camera_alive;
    };
    // The -5 lies outside the range the tracker passes on, so that the tests can see it limited to
    // -2.
    snd_services.get_pan_value = [](const RVVECTOR* p) { return p->x > 0 ? -5.0f : 0.5f; };
    // The list is static and would otherwise carry the previous test's entries into this one.
    list = nullptr;
    start_sound_tracking_process(&list);
  }

  // Fills in a fresh record before linking it into the list. Nothing plays until the tracking
  // process next runs, so tests call frame() before looking at the handle.
  tracked_sound* add(f32 x, f32 far, f32 near) {
    tracked_sound* t = get_sound_tracker_data();
    EXPECT_EQ(t->handle, 0u);
    EXPECT_EQ(t->enabled, 0);
    t->id = 110;
    t->position = {x, 0, 0};
    t->far_distance = far;
    t->near_distance = near;
    t->pan = 1;
    t->enabled = 1;
    make_new_tracked_sound(&list, t);
    return t;
  }

  static inline rvlist list;  // in static data: the process keeps its 32-bit address
};

TEST_F(TrackingTest, VolumeAndPanFollowTheCamera) {
  tracked_sound* t = add(-4, 8, 2);
  frame();
  ASSERT_NE(t->handle, 0u);
  // The sound is 4 away, so the distance factor is (8 - 4) / (8 - 2) = 2/3, scaled by the sound's
  // subgroup volume.
  EXPECT_NEAR(last_play().volume, subgroup_volume[7].scale * 2.0f / 3.0f, 1e-4);
  EXPECT_FLOAT_EQ(last_play().pan, 0.5f);
  EXPECT_TRUE(last_play().pan_pitch);

  struct Step {
    // At distance 1 the formula gives 7/6, which the tracker caps at 1; at distance 5 it gives
    // 3/6. The play count stays at 1 because the running sound is adjusted and not restarted.
    f32 x, volume, pan;
  } steps[] = {{-2, 1, 0.5f}, {-1, 1, 0.5f}, {5, 0.5f, -2}};
  for (const Step& s : steps) {
    t->position.x = s.x;
    frame();
    EXPECT_EQ(g.plays.size(), 1u);
    EXPECT_NEAR(g.volumes.back().second, subgroup_volume[7].scale * s.volume, 1e-4);
    EXPECT_FLOAT_EQ(g.pans.back().second, s.pan);
  }
  t->pan = 0;
  frame();
  EXPECT_FLOAT_EQ(g.pans.back().second, 0.0f);
}

TEST_F(TrackingTest, SilentFromTheFarDistanceAndStartedAgainInside) {
  // Exactly at the far distance the volume is 0, so the sound is marked stopped without ever
  // having been played.
  tracked_sound* far = add(8, 8, 2);
  frame();
  EXPECT_TRUE(g.plays.empty());
  EXPECT_EQ(far->stopped, 1);

  far->position.x = 3;
  frame();
  ASSERT_EQ(g.plays.size(), 1u);
  const hsl_sound_handle h = far->handle;
  far->position.x = 9;
  frame();
  EXPECT_FALSE(hslSoundIsValid(h));
  EXPECT_EQ(far->stopped, 1);
  far->position.x = 1;
  frame();
  EXPECT_EQ(g.plays.size(), 2u);
  EXPECT_FLOAT_EQ(last_play().volume, subgroup_volume[7].scale);

  fake_hsl::end_sound(far->handle);  // a sound that ended starts again
  frame();
  EXPECT_EQ(g.plays.size(), 3u);
}

TEST_F(TrackingTest, ADisabledSoundNeverPlays) {
  tracked_sound* t = add(1, 8, 2);
  t->enabled = 0;
  run_frames(3);
  EXPECT_TRUE(g.plays.empty());
  t->enabled = 1;
  frame();
  ASSERT_EQ(g.plays.size(), 1u);
  t->enabled = 0;
  frame();
  // Disabling stops the running sound on the next frame, even though it is still within range.
  EXPECT_EQ(g.stopped.size(), 1u);
  EXPECT_EQ(t->stopped, 1);
}

TEST_F(TrackingTest, AStepWhenNearEqualsFar) {
  tracked_sound* t = add(3, 4, 4);
  frame();
  EXPECT_FLOAT_EQ(last_play().volume, subgroup_volume[7].scale);
  t->position.x = 4;
  frame();
  EXPECT_EQ(t->stopped, 1);
  EXPECT_EQ(g.plays.size(), 1u);
}

TEST_F(TrackingTest, SoundsLeaveTheListAndTheProcessEnds) {
  tracked_sound* a = add(1, 8, 2);
  tracked_sound* b = add(1, 8, 2);
  frame();
  ASSERT_EQ(g.plays.size(), 2u);
  // Read before the record leaves the list, so the check below does not depend on what becomes of
  // the record.
  const hsl_sound_handle ha = a->handle;
  stop_tracked_sound(&list, a);
  EXPECT_FALSE(hslSoundIsValid(ha));
  frame();
  EXPECT_EQ(g.plays.size(), 2u);
  EXPECT_EQ(first_rvhdr(&list), as_rvhdr(b));

  rvproc* p = find_rvproc_pid(SND_TRACKING_PID);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, SND_TRACKING_PRIORITY);
  camera_alive = false;  // without a camera the process ends
  frame();
  EXPECT_EQ(find_rvproc_pid(SND_TRACKING_PID), nullptr);

  start_sound_tracking_process(&list);
  // No frame runs between start and stop, so it is this call, and not the absent camera, that ends
  // the process; it also empties the list.
  stop_sound_tracking_process(&list);
  EXPECT_EQ(list.raw, 0u);
  EXPECT_EQ(find_rvproc_pid(SND_TRACKING_PID), nullptr);
}

}  // namespace

// sample_stage_test.cpp -- the sample stage read from the sample disc and rendered headless: the
// fighter on the floor under the sky at two times of its punch, against reference pictures, its
// sash swinging and settling, the directed fight's music, sounds and effects, heard through the
// recording audio device, and drive errors during the fight shown on the disc-error screen.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/game/game_sound.h"
#include "fight/services.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/file/hvfile.h"
#include "kernel/proc/rv_services.h"
#include "scene/fxbank/pfxscript.h"
#include "particles/core/particle.h"
#include "platform/dvd.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/pad.h"
#include "platform/sdl/vi.h"
#include "scene/render/render.h"
#include "scene/cloth/cloth.h"
#include "scene/glue/gcutils.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/game_started.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

class SampleFight : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(sample_stage_enter(1, false));
  }

  // The frame as drawn, a quarter of its size each way (each pixel the mean of a 4 x 4 block).
  static std::vector<u8> picture() { return gxtest::read_scaled(0, 0, kWidth, kHeight, kScale); }
};

TEST_F(SampleFight, TheFighterStandsOnTheFloorAtTwoTimesOfItsPunch) {
  sample_fighter* f = sample_fighter_of(0);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(sample_animation(2), nullptr);
  const struct {
    f32 frame;
    const char* ref;
  } times[] = {{0.0f, "sample_fight_punch_0"}, {9.0f, "sample_fight_punch_9"}};
  for (const auto& t : times) {
    set_anim_script_frame(f->anim, sample_animation(2), ANIM_MODE_HOLD, t.frame);
    f->anim->cur.speed = 0.0f;
    for (s32 i = 0; i < 3; ++i) game_frame();
    gxtest::expect_ref(t.ref, picture(), kWidth / kScale, kHeight / kScale, 8);
  }
}

// The stage's scenery as the arena's load routine dresses it: the banner's texture scrolls (the
// scroll process, pid 0x2020), the lamp's face shows its orange frame and pulses (pid 0xA00D, lit
// for its first 480 ticks) and the torch burns on its post. With the fighter still and its sash
// settled, two pictures two ticks apart match their references and differ at the banner alone
// (the torch's few pixels aside); the lamp's face is orange in both.
TEST_F(SampleFight, TheBannerScrollsAndTheLampShinesSteadily) {
  EXPECT_NE(find_rvproc_pid(0x2020), nullptr) << "the scroll process";
  EXPECT_NE(find_rvproc_pid(0xA00D), nullptr) << "the lamp's pulse";
  EXPECT_NE(fx_by_owner("torch", FX_OWNER_ARENA), 0u) << "the torch";
  sample_fighter* f = sample_fighter_of(0);
  ASSERT_NE(f, nullptr);
  set_anim_script_frame(f->anim, sample_animation(0), ANIM_MODE_HOLD, 0.0f);
  f->anim->cur.speed = 0.0f;
  for (s32 i = 0; i < 150; ++i) game_frame_logic();
  for (s32 i = 0; i < 3; ++i) game_frame();  // the shadows are drawn from a rendered frame
  const std::vector<u8> before = picture();
  gxtest::expect_ref("sample_stage_scenery_0", before, kWidth / kScale, kHeight / kScale, 8);
  for (s32 i = 0; i < 2; ++i) game_frame();
  const std::vector<u8> after = picture();
  gxtest::expect_ref("sample_stage_scenery_2", after, kWidth / kScale, kHeight / kScale, 8);

  // Pixels that changed clearly, in the banner's part of the quarter-size picture and elsewhere;
  // the lamp's orange pixels in each picture.
  struct box {
    u32 x0, y0, x1, y1;
    bool holds(u32 x, u32 y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  };
  const box banner = {24, 24, 160, 41}, lamp = {116, 42, 132, 58};
  s32 in_banner = 0, elsewhere = 0, orange[2] = {0, 0};
  for (u32 y = 0; y < kHeight / kScale; ++y)
    for (u32 x = 0; x < kWidth / kScale; ++x) {
      const size_t i = (y * (kWidth / kScale) + x) * 4;
      s32 change = 0;
      for (int c = 0; c < 3; ++c)
        change = std::max(change, std::abs(s32(before[i + c]) - s32(after[i + c])));
      if (lamp.holds(x, y))
        for (s32 k = 0; k < 2; ++k) {
          const std::vector<u8>& p = k == 0 ? before : after;
          orange[k] += p[i] > 180 && p[i + 2] < 60;
        }
      if (change <= 24) continue;
      (banner.holds(x, y) ? in_banner : elsewhere) += 1;
    }
  EXPECT_GT(in_banner, 200) << "the banner's checks moved";
  EXPECT_LT(elsewhere, 30) << "nothing else moved but the torch's sparks and the bobbing rocks";
  for (s32 k = 0; k < 2; ++k) EXPECT_GT(orange[k], 30) << "the lamp's face (16 by 16 here)";
}

TEST_F(SampleFight, TheSashSwingsWhileTheFighterWalksAndSettlesWhenItStands) {
  sample_fighter* f = sample_fighter_of(0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->obj->cloth_bone_count, 6);
  const cloth_bone* hem = &f->obj->cloth_bones.get()[5];
  set_anim_script(f->anim, sample_animation(1), ANIM_MODE_LOOP);
  f->anim->cur.speed = 1.0f;
  f32 swing = 0.0f;  // the most the hem moved in the fighter's own space in a tick
  RVVECTOR last = hem->bone->local->pos;
  for (s32 i = 0; i < 48; ++i) {
    game_frame_logic();  // the sash's motion needs no pictures
    const RVVECTOR& now = hem->bone->local->pos;
    swing = std::max(swing, std::hypot(now.x - last.x, now.y - last.y, now.z - last.z));
    last = now;
  }
  EXPECT_GT(swing, 0.005f);
  set_anim_script_frame(f->anim, sample_animation(0), ANIM_MODE_HOLD, 0.0f);
  f->anim->cur.speed = 0.0f;
  for (s32 i = 0; i < 150; ++i) game_frame_logic();
  EXPECT_LT(std::hypot(hem->vel.x, hem->vel.y, hem->vel.z), 1e-4f);
  // At rest it hangs straight down behind the fighter, below its knot.
  const RVVECTOR& knot = f->obj->cloth_bones.get()[0].bone->local->pos;
  EXPECT_LT(hem->bone->local->pos.y, knot.y - 0.35f);
  EXPECT_LT(hem->bone->local->pos.z, -0.1f);
}

TEST_F(SampleFight, TheSkeletonIsComposedOncePerTick) {
  sample_fighter* f = sample_fighter_of(0);
  ASSERT_NE(f, nullptr);
  s32 entries = 0;  // the bone process composes each entry's skeleton once a tick
  for (rvptr* n = first_rvptr(&bone_hierarchy_rvobj_list); n; n = next_rvptr(n))
    entries += n->target.get() == as_rvhdr(f->obj);
  EXPECT_EQ(entries, 1);
}

// The fight as the program runs it: the fighter's own director plays idle, walk and punch.
class DirectedFight : public SampleFight {
 protected:
  static constexpr s32 kIdle = 0, kWalk = 1, kPunch = 2;

  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(sample_stage_enter(1, true));
    fighter_ = sample_fighter_of(0);
    ASSERT_NE(fighter_, nullptr);
    // The arena's torch is put out from the start, so that the particles a test counts are the
    // fighter's alone.
    fx_reset(fx_by_owner("torch", FX_OWNER_ARENA));
  }

  // A frame that needs no picture: its logic, and the particle frame that the render begins
  // (the effects' stream memory turns over with it).
  static void frame() {
    game_frame_logic();
    pfxsystem_frame_begin();
  }

  // Frames of the fight's logic until the fighter plays animation n at `frame` or later; false
  // when that does not come within the choreography's round.
  bool play_until(s32 n, f32 frame) {
    for (s32 i = 0; i < 400; ++i) {
      if (fighter_->anim->cur.anim.get() == sample_animation(n) &&
          fighter_->anim->cur.frame >= frame)
        return true;
      DirectedFight::frame();
    }
    return false;
  }

  // Stops the stage's own motion, the banner's scrolling (pid 0x2020), the animated textures (pid
  // 0x4002) and the lamp's pulse (pid 0xA00D), and puts the arena's torch out, so that two
  // pictures and particle counts differ by what a test looks for.
  static void still_scenery() {
    for (s32 pid : {0x2020, 0x4002, 0xA00D}) destroy_rvprocs_pid(pid);
    fx_reset(fx_by_owner("torch", FX_OWNER_ARENA));
  }

  // Particles drawn of the effect named `name`: the frame's count less the count of the next
  // frame with the effect hidden (one tick later, when its visibility is decided), the scenery
  // still.
  static s32 drawn_particles(const char* name, std::vector<u8>* shown, std::vector<u8>* hidden) {
    still_scenery();
    const fx_handle h = fx_by_owner(name, FX_OWNER_PLAYER_1);
    game_frame_render();
    const s32 with = current_particle_count;
    *shown = picture();
    fx_hide(h, 1);
    game_frame();
    const s32 without = current_particle_count;
    *hidden = picture();
    fx_hide(h, 0);
    return with - without;
  }

  // One frame of the fight's logic and the audio frames that play meanwhile (three of 5 ms); the
  // loudest sample heard.
  static s32 listen_frame() {
    frame();
    s16 out[3 * 2 * AX_FRAME_SAMPLES];
    ai_host_run_frames(3, out);
    s32 loudest = 0;
    for (s16 s : out) loudest = std::max(loudest, std::abs(s32(s)));
    return loudest;
  }

  // Frames until `heard` holds, a millisecond apart so that the file system's threads read the
  // banks and the music meanwhile; false after ten seconds.
  template <class Heard>
  static bool listen_until(Heard heard) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (heard(listen_frame())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  sample_fighter* fighter_ = nullptr;
};

TEST_F(DirectedFight, TheMusicPlaysAndTheStepsAndTheWhooshAreHeardOnTheirFrames) {
  // The fight's banks load and the round's tune starts; it is heard once it streams.
  ASSERT_TRUE(listen_until([](s32) { return bgnd_music_ptr1 != 0; }));
  ASSERT_TRUE(listen_until([](s32 loudest) { return loudest > 1000; }));
  stop_tunes();

  // A round of the choreography from the next idle on: what is heard each tick, and when.
  struct tick {
    s32 anim;
    s32 loop;  // of the animation
    f32 frame;
    s32 loudest;
  };
  std::vector<tick> ticks;
  const auto playing = [&](s32 n) { return fighter_->anim->cur.anim.get() == sample_animation(n); };
  for (s32 i = 0; i < 400 && !(playing(kIdle) && fighter_->anim->cur.frame < 1.0f); ++i)
    listen_frame();
  for (s32 i = 0; i < 400 && !(!ticks.empty() && ticks.back().anim == kPunch && playing(kIdle));
       ++i) {
    const s32 loudest = listen_frame();
    const f32 f = fighter_->anim->cur.frame;
    for (s32 n : {kIdle, kWalk, kPunch})
      if (playing(n)) {
        const bool again = !ticks.empty() && ticks.back().anim == n;
        const s32 loop = again ? ticks.back().loop + (f < ticks.back().frame) : 0;
        ticks.push_back({n, loop, f, loudest});
      }
  }
  // The loudest of the animation's first loop between two frames (-1: it was not played).
  const auto loudest_in = [&](s32 n, f32 from, f32 to) {
    s32 loudest = -1;
    for (const tick& t : ticks)
      if (t.anim == n && t.loop == 0 && t.frame >= from && t.frame <= to)
        loudest = std::max(loudest, t.loudest);
    return loudest;
  };
  EXPECT_EQ(loudest_in(kIdle, 40.0f, 99.0f), 0) << "the idle is silent";
  EXPECT_EQ(loudest_in(kWalk, 1.0f, 14.0f), 0) << "no step before the first foot lands";
  EXPECT_GT(loudest_in(kWalk, 16.0f, 18.0f), 1000) << "the footstep";
  EXPECT_GT(loudest_in(kPunch, 5.0f, 7.0f), 1000) << "the whoosh";
}

TEST_F(DirectedFight, SparksFlyFromTheFistWhileThePunchIsOutAndDieAway) {
  ASSERT_TRUE(play_until(kPunch, 12.0f));
  std::vector<u8> shown, hidden;
  EXPECT_GT(drawn_particles("sparks", &shown, &hidden), 10);
  // Drawn additively, they brighten the picture where they fly and darken nothing.
  s32 brighter = 0, darker = 0;
  for (size_t i = 0; i < shown.size(); i += 4) {
    const s32 d =
        shown[i] + shown[i + 1] + shown[i + 2] - hidden[i] - hidden[i + 1] - hidden[i + 2];
    brighter += d > 60;
    darker += d < -60;
  }
  EXPECT_GT(brighter, 100);
  EXPECT_LT(darker, brighter / 10);  // the sash and the dust move a little in the extra tick

  // Drawn back, the fist throws no more; the last sparks live 20 ticks.
  ASSERT_TRUE(play_until(kIdle, 25.0f));
  EXPECT_EQ(drawn_particles("sparks", &shown, &hidden), 0);
}

TEST_F(DirectedFight, DustRisesRoundTheFeetWhileTheFighterWalks) {
  ASSERT_TRUE(play_until(kIdle, 0.0f));
  std::vector<u8> shown, hidden;
  EXPECT_EQ(drawn_particles("dust_ring", &shown, &hidden), 0);
  ASSERT_TRUE(play_until(kWalk, 20.0f));
  EXPECT_GT(drawn_particles("dust_ring", &shown, &hidden), 10);
}

// A drive error while the fight reads the disc: the game holds on the disc-error screen, drawn
// in the game's font in the player's language with the sound paused and the rumble stopped, until
// the drive recovers; then the read, the music and the fight go on.
class DriveErrorInFight : public DirectedFight {
 protected:
  void SetUp() override {
    DirectedFight::SetUp();
    // The screen's waiting loop checks the reset button on every pass: the first pass takes what
    // is shown and heard, and mends the drive.
    disc_error_services.handle_reset_switch = [] {
      if (!seen_.shown) {
        seen_.shown = true;
        seen_.picture = gxtest::read_scaled(0, 0, kWidth, kHeight, 2);
        seen_.motor = pad_host_motor(0);
        s16 out[3 * 2 * AX_FRAME_SAMPLES];
        ai_host_run_frames(3, out);
        for (s16 s : out) seen_.loudest = std::max(seen_.loudest, std::abs(s32(s)));
        dvd_host_inject_state(DVD_STATE_END);
      }
      handle_reset_switch();
    };
  }
  void TearDown() override {
    dvd_host_inject_state(DVD_STATE_END);
    DirectedFight::TearDown();
  }

  struct seen {
    bool shown;
    std::vector<u8> picture;  // half size
    u32 motor;                // port 0's rumble motor
    s32 loudest;              // the loudest sample heard
  };
  static inline seen seen_;
  service_guard services_;  // the entries the tests replace go back after each test
};

TEST_F(DriveErrorInFight, TheMessageShowsUntilTheDriveRecoversAndTheFightGoesOn) {
  const struct {
    s32 state;
    s32 language;  // the text slot; 0: the console's (English)
    const char* ref;
    s32 read_error;  // an unreadable disc fails the reads (the music's too); an open cover holds
                     // them
  } cases[] = {
      {DVD_STATE_COVER_OPEN, 0, "disc_error_cover_open", 0},
      {DVD_STATE_RETRY, 2, "disc_error_unreadable_german", HVF_ERR_DRIVE},
  };
  ASSERT_TRUE(listen_until([](s32) { return bgnd_music_ptr1 != 0; }));
  still_scenery();  // the sky's rows, with the banner, are compared before and after
  hvFile* file = hvFileOpen("/art/fight.ssf", HVF_OPEN_READ);
  ASSERT_NE(file, nullptr);
  alignas(32) static u8 buf[4096];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    ASSERT_TRUE(listen_until([](s32 loudest) { return loudest > 1000; })) << "the music plays";
    game_frame();
    const std::vector<u8> before = picture();
    seen_ = {};
    disc_error_occurred = 0;
    static s32 language;
    language = c.language;
    rv_services.get_language_setting = language ? +[] { return language; } : get_language_setting;
    PADControlMotor(0, PAD_MOTOR_RUMBLE);
    dvd_host_inject_state(c.state);
    hvFileCommand* read = hvFileReadAsync(file, 0, buf, sizeof buf, 1, nullptr, nullptr);
    ASSERT_NE(read, nullptr);
    // The file system's threads take the read to the drive meanwhile.
    listen_until([](s32) { return disc_error_occurred != 0; });
    ASSERT_TRUE(seen_.shown);
    EXPECT_EQ(disc_error_occurred, 1);
    EXPECT_EQ(seen_.motor, PAD_MOTOR_STOP);
    EXPECT_EQ(seen_.loudest, 0) << "the sound pauses";
    gxtest::expect_ref(c.ref, seen_.picture, kWidth / 2, kHeight / 2, 8);

    static hvFileCommand* pending;
    static _hvFileAsyncResult r;
    pending = read;
    r = {};
    ASSERT_TRUE(listen_until([](s32) { return hvFileIsCommandCompleted(pending, &r); }));
    hvFileFreeCommand(read);
    EXPECT_EQ(r.error, c.read_error);
    EXPECT_EQ(r.value, c.read_error ? 0u : sizeof buf);

    // The fighter moves on, and the stage is drawn again where the message was black.
    const f32 frame = fighter_->anim->cur.frame;
    for (s32 i = 0; i < 3; ++i) game_frame();
    EXPECT_NE(fighter_->anim->cur.frame, frame);
    const std::vector<u8> after = picture();
    const size_t sky_rows = size_t(kHeight / kScale / 12) * (kWidth / kScale) * 4;
    for (size_t i = 0; i < sky_rows; ++i) ASSERT_NEAR(after[i], before[i], 8) << i;
    if (!c.read_error) {
      EXPECT_TRUE(listen_until([](s32 loudest) { return loudest > 1000; })) << "the music resumes";
    }
  }
  EXPECT_EQ(hvFileClose(file), 0);
}

TEST_F(SampleFight, TheDebugCaptureWritesTheFrameAsATgaFile) {
  char dir[] = "/tmp/df_capture_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  host_write_set_dir(dir);
  const s32 number = capture_num;
  save_screen = 1;
  game_frame();  // starts the capture
  game_frame();  // the capture renders the view, then writes it a few rows a tick
  std::vector<u8> efb(4);
  gx_host_read_efb(0, 0, 1, 1, efb.data());
  turn_display_off();  // the frames that wait for the file need not draw
  for (s32 i = 0; i < 400 && find_rvproc_pid(PID_SCREEN_CAPTURE); ++i) game_frame();
  turn_display_on();
  EXPECT_EQ(find_rvproc_pid(PID_SCREEN_CAPTURE), nullptr);
  EXPECT_EQ(capture_num, number + 1);
  char path[96];
  std::snprintf(path, sizeof path, "%s/%03d.tga", dir, int(number));
  FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr) << path;
  std::vector<u8> tga(18 + kWidth * kHeight * 3 + 1);
  const size_t n = std::fread(tga.data(), 1, tga.size(), f);
  std::fclose(f);
  std::remove(path);
  rmdir(dir);
  host_write_set_dir(nullptr);
  ASSERT_EQ(n, 18 + kWidth * kHeight * 3);
  EXPECT_EQ(tga[12] | tga[13] << 8, int(kWidth));
  EXPECT_EQ(tga[14] | tga[15] << 8, int(kHeight));
  // The file's rows run from the bottom; its top-left pixel is the sky's, as the frame's is.
  const u8* top_left = &tga[18 + size_t(kHeight - 1) * kWidth * 3];
  EXPECT_NEAR(top_left[2], efb[0], 8);
  EXPECT_NEAR(top_left[1], efb[1], 8);
  EXPECT_NEAR(top_left[0], efb[2], 8);
}

}  // namespace

// screen_anim.cpp -- screen animation read in place: scenes stepping in whole milliseconds with
// direction, speed and stop-at, effects driving their nodes' components, channels interpolated
// linearly, by step or along Hermite curves with ease, cycling before and after their keys; and
// the animation actions.

#include <cstring>

#include "frontend/screen/screen.h"
#include "frontend/screen/screen_local.h"

// ---- Channels -----------------------------------------------------------------------------------
u32 ScreenAnimControl::GetComponentCount() const {
  const u32 n = GetNumKeys();
  const ScreenAnimKey* first = GetKey(0);
  if (!n || !first) return 0;
  const u32 floats = first->float_count;
  // Each key stores three equal groups of floats: values, in tangents and out tangents. A
  // float_count of 9 therefore means 3 components. Keys that break this, differ in size or exceed
  // SE_KEY_MAX_COMPONENTS give 0, which makes GetValue refuse the channel.
  if (!floats || floats % 3 || floats / 3 > SE_KEY_MAX_COMPONENTS) return 0;
  for (u32 i = 1; i < n; ++i) {
    const ScreenAnimKey* key = GetKey(i);
    if (!key || key->float_count != floats) return 0;
  }
  return floats / 3;
}

int ScreenAnimControl::GetMinTime() const {
  const ScreenAnimKey* key = GetKey(0);
  return key ? key->time : 0;
}

int ScreenAnimControl::GetMaxTime() const {
  const u32 n = GetNumKeys();
  // Checked for zero because n is unsigned and n - 1 would wrap. The last key is taken as the
  // latest, so keys have to be stored in rising time order.
  const ScreenAnimKey* key = n ? GetKey(n - 1) : nullptr;
  return key ? key->time : 0;
}

// Reshapes progress t so that motion speeds up over the first a of the interval, runs evenly, and
// slows down over the last b. The three pieces meet without a jump in value or speed. With a and b
// both 0.5, m is 1 and t = 0.25 gives 0.125.
f32 ScreenAnimControl::Ease(f32 t, f32 a, f32 b) {
  if (t == 0.0f || t == 1.0f) return t;
  const f32 sum = a + b;
  if (sum == 0.0f) return t;
  // Ramps that overlap are scaled down until they fill the interval exactly, leaving no even part
  // between them.
  if (sum > 1.0f) {
    a /= sum;
    b /= sum;
  }
  const f32 m = 1.0f / (2.0f - a - b);
  // With a at 0 this branch is not taken, and with b at 0 the next one catches the rest, so
  // neither division meets a zero.
  if (t < a) return t * t * m / a;
  if (t < 1.0f - b) return m * (2.0f * t - a);
  return 1.0f - (1.0f - t) * (1.0f - t) * m / b;
}

// Weights in the order start value, end value, start tangent, end tangent. At s = 0 only the start
// value counts; at 0.5 they are 0.5, 0.5, 0.125 and -0.125.
void ScreenAnimControl::ComputeHermiteBasis(f32 s, f32* h) {
  const f32 s2 = s * s, s3 = s2 * s;
  h[0] = 2 * s3 - 3 * s2 + 1;
  h[1] = -2 * s3 + 3 * s2;
  h[2] = s3 - 2 * s2 + s;
  h[3] = s3 - s2;
}

// Copies the values without the tangents. GetValue calls it only after GetComponentCount has
// accepted the keys, so SE_KEY_MAX_COMPONENTS floats of room are enough.
void ScreenAnimControl::CopyValue(f32* out, const ScreenAnimKey* key) {
  std::memcpy(out, key->Values(), key->GetComponentCount() * sizeof(f32));
}

bool ScreenAnimControl::GetValue(f32* out, int ms) const {
  const u32 n = GetComponentCount();
  if (!n) return false;
  const u32 count = GetNumKeys();
  const ScreenAnimKey* first = GetKey(0);
  const ScreenAnimKey* last = GetKey(count - 1);
  if (count == 1) return CopyValue(out, first), true;
  // 64-bit, because the difference of two int times may not fit in an int.
  s64 t = ms;
  const s64 span = s64(last->time) - first->time;
  const bool cycle_before = before == SE_CHANNEL_CYCLE || before == SE_CHANNEL_CYCLE_TOO;
  // Cycling wraps the time into the keys (the remainder keeps the dividend's sign); keys that
  // all share one time leave nothing to wrap, and the end value holds.
  if (t < first->time) {
    if (!cycle_before || span <= 0) return CopyValue(out, first), true;
    // With keys from 100 to 500, a time of 50 gives a remainder of -50 and wraps to 450.
    t = last->time + (t - first->time) % span;
  } else if (t >= last->time) {
    if (!Cycles() || span <= 0) return CopyValue(out, last), true;
    // With the same keys, 950 wraps to 150. Exactly 500 wraps to 100, so a cycling channel shows
    // its first key there, not its last.
    t = first->time + (t - first->time) % span;
  }
  if (t <= first->time) return CopyValue(out, first), true;
  if (t >= last->time) return CopyValue(out, last), true;
  // Finds the last key at or before t; of keys sharing a time, the later one wins. t is below the
  // last key's time here, so key a + 1 exists.
  u32 a = 0;
  for (u32 i = 0; i < count; ++i)
    if (GetKey(i)->time <= t) a = i;
  const ScreenAnimKey* ka = GetKey(a);
  const ScreenAnimKey* kb = GetKey(a + 1);
  if ((ka->flags & SE_KEY_STEP) || kb->time <= ka->time) return CopyValue(out, ka), true;
  const f32 u = f32(t - ka->time) / f32(s64(kb->time) - ka->time);
  const f32 s = Ease(u, ka->ease_out, kb->ease_in);
  const f32* va = ka->Values();
  const f32* vb = kb->Values();
  // A straight line needs both ends to agree: a linear key followed by a curved one still goes
  // through the Hermite branch with both tangents.
  if ((ka->flags & SE_KEY_LINEAR) && (kb->flags & (SE_KEY_LINEAR | SE_KEY_STEP))) {
    for (u32 i = 0; i < n; ++i) out[i] = va[i] + s * (vb[i] - va[i]);
    return true;
  }
  f32 h[4];
  ComputeHermiteBasis(s, h);
  const f32* out_a = ka->OutTangents();
  const f32* in_b = kb->InTangents();
  for (u32 i = 0; i < n; ++i)
    out[i] = h[0] * va[i] + h[1] * vb[i] + h[2] * out_a[i] + h[3] * in_b[i];
  return true;
}

// ---- Effects ------------------------------------------------------------------------------------
ScreenNode* ScreenAnimEffect::GetObject(SEElements_t* elements) const {
  const SEBaseElement_t* record = elements ? elements->at(element) : nullptr;
  return record ? record->node.get() : nullptr;
}

int ScreenAnimEffect::GetMaxTime() const {
  int max = 0;
  for (u32 i = 0; i < GetNumChannels(); ++i)
    if (const ScreenAnimControl* channel = GetChannel(i); channel && channel->GetMaxTime() > max)
      max = channel->GetMaxTime();
  return max;
}

bool ScreenAnimEffect::Process(int local_ms, int direction, SEElements_t* elements) {
  ScreenNode* node = GetObject(elements);
  // An effect without a node counts as finished, so it cannot keep its scene playing.
  if (!node) return true;
  bool finished = true;
  for (u32 i = 0; i < GetNumChannels(); ++i) {
    ScreenAnimControl* channel = GetChannel(i);
    if (!channel) continue;
    f32 value[SE_KEY_MAX_COMPONENTS] = {};
    if (channel->GetValue(value, local_ms))
      node->SetComponent(channel, value, int(channel->GetComponentCount() * sizeof(f32)));
    // The value is applied before this test, so the end pose still reaches the node. Going
    // backward, local time 0 is not yet the end; it has to drop below. Cycling channels never
    // finish.
    const bool ended = direction == ANIM_FORWARD ? local_ms >= channel->GetMaxTime() : local_ms < 0;
    if (!ended || channel->Cycles()) finished = false;
  }
  return finished;
}

// ---- Scenes -------------------------------------------------------------------------------------
void ScreenAnimScene::SetDirection(AnimDirectionE direction) {
  if (direction == ANIM_FORWARD)
    flags |= SE_SCENE_FORWARD;
  else
    flags &= ~SE_SCENE_FORWARD;
}

// Without reset the scene goes on from its current time and speed. With it, time starts at the end
// that suits the direction and speed returns to 1. Either way an earlier stop time is dropped.
void ScreenAnimScene::Play(AnimDirectionE direction, unsigned reset) {
  flags = (flags | SE_SCENE_PLAYING) & ~SE_SCENE_STOP_AT;
  SetDirection(direction);
  if (reset) {
    time = direction == ANIM_FORWARD ? 0 : GetMaxTime();
    speed = 1.0f;
  }
  stop_time = 0.0f;
}

// Time and speed are kept and no node is touched, so the picture freezes where it was.
void ScreenAnimScene::Stop() {
  flags &= ~(SE_SCENE_PLAYING | SE_SCENE_STOP_AT);
  stop_time = 0.0f;
}

void ScreenAnimScene::Reset() { Stop(); }

void ScreenAnimScene::SnapToTime(int ms) {
  // Process does nothing unless the scene plays, so the flag is set just for the call below. The
  // stop flag has to go first, or Process could pull the time back to the old stop.
  flags = (flags | SE_SCENE_PLAYING) & ~SE_SCENE_STOP_AT;
  time = ms;
  stop_time = 0.0f;
  Process(0);
  flags &= ~SE_SCENE_PLAYING;
}

void ScreenAnimScene::PlayUntilTime(int ms) {
  flags |= SE_SCENE_PLAYING | SE_SCENE_STOP_AT;
  stop_time = f32(ms);
  // A target equal to the current time counts as backward; the next Process clamps to it and stops
  // there.
  SetDirection(ms > time ? ANIM_FORWARD : ANIM_BACKWARD);
}

int ScreenAnimScene::CalculateMaxTime() const {
  SEAnimData_t* d = data;
  if (!d) return 0;
  int max = 0;
  for (u32 t = 0; t < d->track_count; ++t) {
    const SEAnimTrack_t& track = d->tracks()[t];
    const SEList<SEAnimEffect_t>* effects = track.effects;
    for (u32 e = 0; effects && e < effects->count; ++e)
      if (const auto* effect = static_cast<const ScreenAnimEffect*>(effects->at(e)))
        if (const int end = screen_add_sat(track.start, effect->GetMaxTime()); end > max) max = end;
  }
  return max;
}

void ScreenAnimScene::Process(int elapsed_ms) {
  if (!(flags & SE_SCENE_PLAYING)) return;
  const bool forward = flags & SE_SCENE_FORWARD;
  const bool stop_at = flags & SE_SCENE_STOP_AT;
  const int stop = trunc_s32_sat(stop_time);
  // Fractions of a millisecond are dropped in each call: 15 ms at speed 0.5 moves the scene by 7.
  const int step = trunc_s32_sat(f32(elapsed_ms) * speed);
  if (forward) {
    time = screen_add_sat(time, step);
    if (stop_at && time > stop) time = stop;
  } else {
    // Widened before negating, because the lowest int has no positive counterpart.
    time = screen_add_sat(time, -s64(step));
    if (stop_at && time < stop) time = stop;
  }
  u32 present = 0, finished = 0;
  if (SEAnimData_t* d = data) {
    for (u32 t = 0; t < d->track_count; ++t) {
      const SEAnimTrack_t& track = d->tracks()[t];
      SEList<SEAnimEffect_t>* effects = track.effects;
      for (u32 e = 0; effects && e < effects->count; ++e) {
        auto* effect = static_cast<ScreenAnimEffect*>(effects->at(e));
        if (!effect) continue;
        ++present;
        // Negative before the track starts; the channels then hold their first key or cycle.
        const int local = screen_add_sat(time, -s64(track.start));
        if (effect->Process(local, forward ? ANIM_FORWARD : ANIM_BACKWARD, elements)) ++finished;
      }
    }
  }
  // Tested after the effects have run, so they have already been applied at the clamped stop time.
  if (stop_at && (forward ? stop <= time : stop >= time))
    flags &= ~(SE_SCENE_PLAYING | SE_SCENE_STOP_AT);
  // A scene with no effects has 0 of 0 finished and stops at its first update.
  if (finished == present) flags &= ~SE_SCENE_PLAYING;
}

// ---- Screens' scenes ----------------------------------------------------------------------------
int Screen::GetNumAnimScenes() const {
  return m_record && m_record->anims ? int(m_record->anims->count) : 0;
}

ScreenAnimScene* Screen::GetAnimScene(int index) const {
  // Passing this check also proves that m_record and its list exist, since the count is 0 without
  // them.
  if (index < 0 || index >= GetNumAnimScenes()) return nullptr;
  return static_cast<ScreenAnimScene*>(m_record->anims->at(u32(index)));
}

void Screen::UpdateSceneAnimation(int ms) {
  for (int i = 0; i < GetNumAnimScenes(); ++i)
    if (ScreenAnimScene* scene = GetAnimScene(i)) scene->Process(ms);
}

void Screen::ShutoffAnimScenes() {
  for (int i = GetNumAnimScenes() - 1; i >= 0; --i)
    if (ScreenAnimScene* scene = GetAnimScene(i)) scene->Reset();
}

// ---- Animation actions --------------------------------------------------------------------------
namespace {

// The scene is number integer 0 of the target object's screen; without it nothing happens.
class AnimAction : public ScreenAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    // Ended before Act runs, so that an Act that has to wait can set m_running again.
    m_running = 0;
    m_holds = 0;
    Screen* screen = m_object ? m_object->GetScreen() : nullptr;
    ScreenAnimScene* scene =
        screen && m_params ? screen->GetAnimScene(m_params->GetInt(0)) : nullptr;
    // A scene is only found when m_object, its screen and m_params are there, so the Act methods
    // use them unchecked.
    if (scene) Act(manager, screen, scene);
  }

 protected:
  virtual void Act(ScreenMgr* manager, Screen* screen, ScreenAnimScene* scene) = 0;
  int Count() const { return GetNumParams(); }
};

class ScreenPlayAnimAction : public AnimAction {
  void Act(ScreenMgr*, Screen*, ScreenAnimScene* scene) override {
    // With only the scene number given, the scene restarts.
    const bool reset = Count() >= 2 ? m_params->GetBoolean(1) : true;
    scene->Play(m_id == SCREEN_ACTION_PLAY_ANIM ? ANIM_FORWARD : ANIM_BACKWARD, reset);
  }
};

class ScreenStopAnimAction : public AnimAction {
  void Act(ScreenMgr*, Screen*, ScreenAnimScene* scene) override { scene->Stop(); }
};

class ScreenSetAnimSpeedAction : public AnimAction {
  void Act(ScreenMgr*, Screen*, ScreenAnimScene* scene) override {
    // A later Play with reset puts the speed back to 1, so the speed has to be set after it to
    // last.
    scene->SetSpeed(m_params->GetFloat(1));
  }
};

class ScreenPlayAnimUntilAction : public AnimAction {
  void Act(ScreenMgr*, Screen*, ScreenAnimScene* scene) override {
    int target = m_params->GetInt(1);
    if (Count() >= 3 && m_params->GetBoolean(2)) {
      // Parameter 2 makes the target relative to the current time, clipped to the scene: from 300,
      // adding 500 in a scene of 600 gives 600. Absolute targets are not clipped.
      target = screen_add_sat(scene->GetTime(), target);
      if (target > scene->GetMaxTime()) target = scene->GetMaxTime();
      if (target < 0) target = 0;
    }
    scene->PlayUntilTime(target);
  }
};

class ScreenSnapAnimAction : public AnimAction {
  void Act(ScreenMgr*, Screen*, ScreenAnimScene* scene) override {
    scene->SnapToTime(m_params->GetInt(1));
  }
};

// 1024 runs alongside the queue while its scene plays on an open screen, then runs its
// sub-actions; 1056 runs them at once when (playing and open) equals its boolean 1.
class ScreenWaitAnimAction : public AnimAction {
  void Act(ScreenMgr* manager, Screen* screen, ScreenAnimScene* scene) override {
    const bool playing = scene->GetState() && screen->IsOpen();
    if (m_id == SCREEN_ACTION_ASK_ANIM) {
      if (playing == m_params->GetBoolean(1)) m_object->ProcessSubActions(manager, this, -1);
      return;
    }
    if (playing) {
      // Update has already cleared m_holds, so Process sets this action aside, runs those behind
      // it and asks again in the next pass. Events stay open meanwhile.
      m_running = 1;
      m_continueLater = 1;
      m_blocksEvents = 0;
      return;
    }
    // Reached when the scene has stopped or its screen has closed, and in the first update if the
    // scene was not playing at all.
    m_object->ProcessSubActions(manager, this, -1);
  }
};

template <class T>
ScreenAction* make() {
  return new (SCREEN_MEM_ACTION, "Action") T;
}

}  // namespace

ScreenAction* screen_create_anim_action(unsigned id) {
  switch (id) {
    case SCREEN_ACTION_PLAY_ANIM:
    case SCREEN_ACTION_PLAY_ANIM_BACKWARD: return make<ScreenPlayAnimAction>();
    case SCREEN_ACTION_STOP_ANIM: return make<ScreenStopAnimAction>();
    case SCREEN_ACTION_ANIM_SPEED: return make<ScreenSetAnimSpeedAction>();
    case SCREEN_ACTION_PLAY_ANIM_UNTIL: return make<ScreenPlayAnimUntilAction>();
    case SCREEN_ACTION_SNAP_ANIM: return make<ScreenSnapAnimAction>();
    case SCREEN_ACTION_WAIT_ANIM:
    case SCREEN_ACTION_ASK_ANIM: return make<ScreenWaitAnimAction>();
    // Null tells CreateAction that no engine action fits the id.
    default: return nullptr;
  }
}

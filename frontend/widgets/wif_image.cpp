// wif_image.cpp -- the animated picture: up to 16 textures run on a quad through the 2D layer's
// animated textures, started once the quad's picture lives and restarted when its screen opens
// again.

#include <cctype>
#include <cstring>

#include "frontend/widgets/widgets.h"
#include "scene/twod/twod.h"

WifImage::~WifImage() { Stop(); }

void WifImage::Stop() {
  m_started = false;
  item_destroy(&m_control);
  item_clear(&m_control);
}

void WifImage::Close() { Stop(); }

void WifImage::Dispose() {
  ScreenControl::Dispose();
  Stop();
}

void WifImage::ProcessParams(ScreenParams* params) {
  if (!params) return;
  const int count = params->GetInt(0);
  if (count < 0 || count > MAX_FRAMES) return;  // inert
  m_frameCount = count;
  m_frameRate = params->GetFloat(1);
  m_target = dynamic_cast<ScreenPoly*>(params->GetScreenNode(2));
  const s32 slot = screen_engine_client.GetArtSlot();
  for (int i = 0; i < count; ++i) {
    const char* name = params->GetName(3 + i);
    if (!name) continue;
    char upper[64];
    size_t n = 0;
    for (; name[n] && n < sizeof upper - 1; ++n)
      upper[n] = char(std::toupper(static_cast<unsigned char>(name[n])));
    upper[n] = '\0';
    m_frames[i] = SERVICE(twod_services, load_named_tga_from_slot)(slot, upper);
  }
}

void WifImage::HandleEvent(ScreenMgr*, int event, int) {
  if (event != SCREEN_EVENT_IDLE || m_started || !m_target || m_frameCount == 0) return;
  auto* picture = reinterpret_cast<rvpdata_screen_obj*>(item_check(&m_target->m_sprite));
  if (!picture) return;  // tried again on the next idle event
  ani_texture_control* control = get_ani_texture_control();
  if (!control) return;
  set_ani_texture_numframes(control, m_frameCount);
  set_ani_texture_framerate(control, m_frameRate);
  for (int i = 0; i < m_frameCount; ++i) set_ani_texture_rwtexture(control, i, m_frames[i]);
  set_ani_texture_screen_obj(control, picture);
  insert_ani_texture_control(control);
  item_set(&m_control, &control->hdr);
  m_started = true;
}

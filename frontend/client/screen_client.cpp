// screen_client.cpp -- the game's screen client: memory, transform stacks and text libraries for
// the engine, sets loaded from the art slot, the render elements and the font cache, the game's
// widgets and actions, and the game's answers to the actions and events of the screens.

#include <cstdio>
#include <cstring>

#include "audio/game/game_sound.h"
#include "audio/movie/movie.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// Answers the screen engine on the game's behalf: it hands out memory and text libraries, loads
// screen sets from the art slot, builds elements and widgets from their records, and turns action
// and event numbers into game calls. LoadScreenSet leaves a file id and strings on the set;
// CreateElement reads them later to cache a font under that id and to find a text's string.
// UnloadScreenSet then drops the cached fonts from that id up. Actions are offered to the game
// variables before the switch here, while events reach them after it. Much of the work goes
// through service tables, and m_artSlot is shared by all loading.
SERVICE_TABLE_DEFINE(screen_client_services, SCREEN_CLIENT_SERVICES, frontend_client);

rvScreenEngineClient screen_engine_client;
s32 menu_player = 0;

// Sound ids by the number a screen gives, so positions must not move. Number 0 plays 6819, 46 is
// the menu music 7178 and 50 is the cue 6990; 6982 stands at both 39 and 48.
const s32 ui_sound_table[UI_SOUND_COUNT] = {
    6819, 6820, 6821, 6822, 6823, 6824, 6825, 6945, 6946, 6947, 6948, 6949, 6950, 6951, 6952, 6953,
    6986, 6954, 6955, 6956, 6957, 6958, 6959, 6960, 6961, 6962, 6963, 6964, 6965, 6966, 6967, 6968,
    6969, 6970, 6971, 6972, 6973, 6974, 6975, 6982, 6983, 6984, 7176, 7165, 7166, 7177, 7178, 5609,
    6982, 7179, 6990, 6985, 6987, 6988, 6989, 6976, 6977, 6978, 6979, 6980, 6981};

namespace {

// The process in whose data reapply_menu_music_volume looks for the voice of the menu music.
constexpr s32 MODE_PROCESS_PID = 0x2001;
constexpr s32 MENU_MUSIC_SOUND = 7178;
constexpr s32 MENU_MUSIC_CUE = 6990;  // played after the menu music's volume is set again
constexpr s32 ORPHAN_PID = 0x20A5;    // no process of this game takes it

// The mode process's data as the screens that keep their music in it lay it out.
struct music_pdata {
  // The header has to stay first and the voice right behind it: the struct is laid over the rvhdr
  // pointer that pdata_of_proc returns, with no check of the type.
  rvhdr hdr;
  hsl_sound_handle voice;
};

// The set of the active screen, or null without a manager or an open screen.
ScreenSet* top_set(ScreenMgr* manager) {
  Screen* top = manager ? manager->GetActiveScreen() : nullptr;
  return top ? top->GetSet() : nullptr;
}

// The conditional actions work through this: when their test holds they run their sub-actions
// here, otherwise they just return. An action without an object runs none.
void run_sub_actions(ScreenMgr* manager, const ScreenAction* action) {
  if (action->m_object) action->m_object->ProcessSubActions(manager, action, -1);
}

// Gives null when the node is missing or is of another kind than T, so a screen that names the
// wrong element is ignored where the caller tests the result.
template <class T>
T* element(const ScreenParams* params, int i) {
  return dynamic_cast<T*>(params->GetScreenNode(i));
}

// Player numbers count from 1. Any number but 1 gives the second player, so a stray 0 or 3 still
// lands inside the array.
plyr_info_struct& player(s32 number) { return g_game_info.players[number == 1 ? 0 : 1]; }

bool online() { return g_game_info.flags[4] & GI4_ONLINE; }

// Both the owner bit and the name must match: a bank of the same name loaded for another owner
// does not count as the screens' own.
bool screen_fx_bank_loaded() {
  for (const item& b : banks) {
    auto* bank = reinterpret_cast<const effectbank*>(item_check(&b));
    if (bank && (bank->owner & SCREEN_FX_OWNER) && std::strcmp(bank->name, SCREEN_FX_BANK) == 0)
      return true;
  }
  return false;
}

// ---- The game's action kinds ----
// Ends at once, appending one of its sub-actions chosen at random.
class ScreenActionRandom : public ScreenAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack& stack, int) override {
    // Cleared before anything can return, so the action ends even when it has no sub-action to
    // append.
    m_running = 0;
    m_holds = 0;
    const int count = m_event ? m_event->GetNumOfSubActions(m_index) : 0;
    // Leaves before the random call, which would otherwise be asked to choose among none.
    if (count == 0) return;
    // Sub-actions lie in a row in the event's list. With a start of 5 and a count of 3 the choice
    // falls on index 5, 6 or 7.
    const int k = m_event->GetStartOfSubAction(m_index) + int(randu0(u32(count)));
    if (ScreenAction* sub = stack.CreateAction(unsigned(m_event->GetAction(k)))) {
      // The chosen action takes over this one's object and parameter, so it acts for the same
      // player. It is pushed on the stack and not run here.
      sub->Init(m_event, k, m_object, m_event->GetAction(k), m_event->GetParams(k), m_param);
      stack.PushAction(sub);
    }
  }
};

// Ends at once, running its sub-actions only during network play.
class ScreenActionCheckOnline : public ScreenAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    m_running = 0;
    m_holds = 0;
    if (online()) run_sub_actions(manager, this);
  }
};

// The network actions of a system without network play: they end at once.
class ScreenActionDone : public ScreenAction {
 public:
  void Update(ScreenMgr*, ScreenActionStack&, int) override {
    m_running = 0;
    m_holds = 0;
  }
};

}  // namespace

// ---- Small services -----------------------------------------------------------------------------

void reapply_menu_music_volume() {
  // Nothing happens when the mode process is not running or carries no data, so this can be called
  // from any screen.
  rvproc* mode = find_rvproc_pid(MODE_PROCESS_PID);
  rvhdr* data = mode ? pdata_of_proc(mode) : nullptr;
  if (data) set_snd_vol(reinterpret_cast<music_pdata*>(data)->voice, MENU_MUSIC_SOUND, 1.0f);
}

void play_ui_sound(s32 n) {
  // The number comes from screen data. One outside the table is reported and plays nothing.
  if (n < 0 || n >= UI_SOUND_COUNT) {
    OSReport("UI sound number out of range: %d\n", n);
    return;
  }
  const s32 id = ui_sound_table[n];
  // The volume is set before the cue is requested, so the music is back at its level when the cue
  // starts.
  if (id == MENU_MUSIC_CUE) reapply_menu_music_volume();
  snd_req(id);
}

void set_target_game_mode(s32 player_index, s32 mode) {
  // The mode is recorded even for a player index other than 0 or 1; the control states are then
  // left alone.
  target_game_mode = mode;
  if (player_index != 0 && player_index != 1) return;
  switch (mode) {
    case 6:
    case 8:
    case 9:
    case 11:
    case 21:
      // One-player modes: the chooser joins and the other side goes to the computer. With index 1,
      // players[1] is joined and players[0] is the computer's.
      g_game_info.players[player_index].control_state = PLYR_CONTROL_JOINED;
      g_game_info.players[1 - player_index].control_state = PLYR_CONTROL_COMPUTER;
      break;
    case 7:
      // Here both sides are people, whichever of them made the choice.
      g_game_info.players[0].control_state = PLYR_CONTROL_JOINED;
      g_game_info.players[1].control_state = PLYR_CONTROL_JOINED;
      break;
    default: break;
  }
}

void ppc_set_stage_value(s32 value) { pprofile_stage_var = value; }

// ---- Memory, stacks, libraries, sets ------------------------------------------------------------

void* rvScreenEngineClient::Malloc(unsigned long size, int, const char*) {
  // The heap takes a 32-bit size. Without this test a request for 0x100000010 bytes would be cut
  // to 0x10 and still seem to succeed.
  if (size > 0xFFFFFFFFul) return nullptr;
  return _hvMemMalloc(wave_heap, u32(size), 4, nullptr, nullptr, 0);
}

void rvScreenEngineClient::Free(void* block) {
  // A null block is accepted and ignored, as with free().
  if (block) _hvMemFree(block);
}

ScreenResourceLibrary* rvScreenEngineClient::CreateResourceLibrary(ScreenResourceLibrary* parent) {
  // The library gets the same heap that Malloc draws on.
  return new (SCREEN_MEM_INIT, "SS-Library") rvScreenEngineResourceLibrary(parent, wave_heap);
}

ScreenMatrixStack* rvScreenEngineClient::CreateMatrixStack() {
  return new (SCREEN_MEM_INIT, "SS-Stack") rvScreenEngineMatrixStack;
}

int rvScreenEngineClient::LoadScreenSet(ScreenSet* set) {
  ScreenSetSection section;
  // Without a bundle, which init_screen_engine sets, or when the section cannot be loaded, the set
  // is left untouched and 0 is returned.
  if (!m_bundle || !screen_set_load_section(set, m_bundle, m_artSlot, &section)) return 0;
  // The file id and the strings are put on the set before its screen data is read: CreateElement
  // asks the set for both, so they must be there before an element is built.
  set->SetFileID(section.file_id);
  if (auto* library = static_cast<rvScreenEngineResourceLibrary*>(set->GetResourceLibrary()))
    library->ReadStringData(section.strings, section.strings_length, rv_language_setting());
  // The last step, as it works on a set that already has its id and text.
  ScreenInstancer::LoadSetData(set, section.screen, section.screen_length, nullptr);
  return 1;
}

void rvScreenEngineClient::UnloadScreenSet(int file_id) {
  // A negative id means that no file was loaded for the set, so there is nothing to release.
  if (file_id < 0) return;
  screen_set_unload_sections(m_artSlot, file_id);
  // Cached fonts point at textures and metrics found in the art slot, so they must not outlive its
  // sections. Fonts with higher ids go too: unloading 12 drops those of 12 and 13 and keeps those
  // of 11.
  ForgetFonts(file_id);
}

// ---- Fonts --------------------------------------------------------------------------------------

screen_font rvScreenEngineClient::FindFont(const char* name, s32 file_id) {
  if (!name) return {nullptr, 0};
  // The game's own fonts win over a font of that name in the screen art, and they take no cache
  // entry.
  if (const pfxfont_font* font = load_named_font(name)) return {font, sizeof(font_metrics)};
  // The cache and the art are searched in upper case, so "Title" and "TITLE" share one entry. A
  // longer name is cut to SCREEN_FONT_NAME letters.
  char upper[SCREEN_FONT_NAME + 1];
  size_t n = 0;
  for (; name[n] && n < SCREEN_FONT_NAME; ++n)
    upper[n] = name[n] >= 'a' && name[n] <= 'z' ? char(name[n] - 'a' + 'A') : name[n];
  upper[n] = 0;
  CachedFont* free_entry = nullptr;
  // One pass looks for the name and notes the first free entry. It cannot stop at an empty entry,
  // because ForgetFonts may leave gaps with used entries behind them.
  for (CachedFont& f : m_fonts) {
    if (f.name[0] && std::strcmp(f.name, upper) == 0) return {&f.font, f.metrics_bytes};
    if (!f.name[0] && !free_entry) free_entry = &f;
  }
  // A full cache gives no font, and is found out before anything is loaded.
  if (!free_entry) return {nullptr, 0};
  // A font is a pair in the art: for "TITLE", the texture "TITLE" and the metrics block
  // "TITLE_MET". The 8 spare bytes hold the suffix and the terminator.
  char block_name[SCREEN_FONT_NAME + 8];
  std::snprintf(block_name, sizeof block_name, "%s_MET", upper);
  RwTexture* texture = load_named_tga_from_slot(m_artSlot, upper);
  u32 size = 0;
  void* block = load_named_binary_block(m_artSlot, block_name, &size);
  const char* error = nullptr;
  font_metrics* metrics =
      block ? pfxfont_metrics_prepare(block, size, block_name, &error) : nullptr;
  // Both halves are needed. On failure the free entry has not been written yet, so a later request
  // for the name tries again.
  if (!texture || !metrics) {
    OSReport("screen font \"%s\": %s\n", upper,
             !texture ? "no texture of that name in the screen art"
             : !block ? "no metrics block in the screen art"
                      : error);
    return {nullptr, 0};
  }
  // Unfiltered sampling keeps neighbouring glyphs from bleeding into each other, and clamping
  // keeps the far edge of the texture from wrapping in.
  RwTextureSetFilterMode(texture, rwFILTERNEAREST);
  RwTextureSetAddressing(texture, rwTEXTUREADDRESSCLAMP);
  // A name marks the entry as used, so it is written only now that both halves are there. The
  // length n + 1 takes the terminator along.
  std::memcpy(free_entry->name, upper, n + 1);
  free_entry->file_id = file_id;
  free_entry->texture = texture;
  free_entry->font.texture = texture;
  free_entry->font.metrics = metrics;
  free_entry->metrics_bytes = size;
  // The pointer leads into the cache itself and holds good until ForgetFonts empties this entry.
  return {&free_entry->font, size};
}

void rvScreenEngineClient::ForgetFonts(s32 from_file_id) {
  // Emptying an entry clears its name, which makes it free again. Fonts made for a text without a
  // set carry id -1, so unloading a set leaves them in place.
  for (CachedFont& f : m_fonts)
    if (f.name[0] && f.file_id >= from_file_id) f = {};
}

// ---- Elements, widgets, actions -----------------------------------------------------------------

ScreenNode* rvScreenEngineClient::CreateElement(ScreenMgr*, Screen* screen, ScreenObject*,
                                                void* record) {
  // Records start with a common base whose tag tells the real type; the casts below rely on the
  // tag alone.
  auto* base = static_cast<SEBaseElement_t*>(record);
  switch (base->tag) {
    case SE_TAG_POLY:
      return new (SCREEN_MEM_INIT, "SS-Poly") ScreenPoly(static_cast<SEPoly_t*>(record), m_artSlot);
    case SE_TAG_TEXT: {
      auto* text = static_cast<SEText_t*>(record);
      ScreenSet* set = screen ? screen->GetSet() : nullptr;
      ScreenResourceLibrary* library = set ? set->GetResourceLibrary() : nullptr;
      // The set's id goes into the cache with a newly loaded font and decides when UnloadScreenSet
      // drops it.
      const screen_font font = FindFont(text->font, set ? set->GetFileID() : -1);
      // A text without a key, or in a set without a library, is still created, with a null string.
      const char* string = library && text->key ? library->GetString(text->key.get()) : nullptr;
      return new (SCREEN_MEM_INIT, "SS-Text") ScreenText(text, font, string);
    }
    case SE_TAG_PARTICLE: {
      if (aproc) {
        set_process_as_scriptable(aproc);
        activate_cmdscript();
      }
      // The first particle element loads the bank into the art slot; later ones find it there
      // while it stays loaded.
      if (!screen_fx_bank_loaded()) {
        const load_context context = {m_artSlot, nullptr, 0};
        load_effect_bank_with_context(SCREEN_FX_BANK, &context);
      }
      return new (SCREEN_MEM_INIT, "SS-Particle")
          ScreenParticle(static_cast<SEParticle_t*>(record));
    }
    case SE_TAG_CHAR: {
      auto* model = static_cast<SEChar_t*>(record);
      // The record holds an index into the screen's string table, not a name. If the table, the
      // name or the model is missing, no element is made.
      const SEStringTable_t* strings =
          screen && screen->m_record ? screen->m_record->strings.get() : nullptr;
      const char* name = strings ? strings->at(model->model) : nullptr;
      rvobj* object =
          name ? load_named_model_from_slot(m_artSlot, name, SCREEN_MODEL_PID, 0) : nullptr;
      if (!object) return nullptr;
      hide_obj(object);  // drawn only by the screen, in front of the world
      obj_create_sobjs(object);
      if (std::strcmp(name, "CLOUDS") == 0) {
        // Sub-objects 1, 2 and 3 get priorities 2, 1 and 0, the reverse of their ids. An id the
        // model lacks is skipped.
        for (u32 id = 1; id <= 3; ++id)
          if (rvsobj* sobj = obj_find_sobj_by_id(object, id)) sobj_set_priority(sobj, s32(3 - id));
      }
      insert_fgnd_rvobj(object);
      return new (SCREEN_MEM_INIT, "SS-Model") ScreenModel(object);
    }
    default: return nullptr;
  }
}

ScreenControl* rvScreenEngineClient::CreateInstance(ScreenMgr*, int code, ScreenParams* params) {
  // The code is four letters packed in a number, compared unsigned to match screen_tag. The
  // widgets are built by service functions, and an unknown code gives null.
  switch (u32(code)) {
    case screen_tag("IMLI"): return SERVICE(screen_client_services, create_image_list)(params);
    case screen_tag("KENT"): return SERVICE(screen_client_services, create_key_entry)(params);
    case screen_tag("KPAD"): return SERVICE(screen_client_services, create_key_pad)(params);
    case screen_tag("LIST"): return SERVICE(screen_client_services, create_text_list)(params);
    case screen_tag("SPSH"):
      return SERVICE(screen_client_services, create_spreadsheet_text)(params);
    case screen_tag("SPSI"):
      return SERVICE(screen_client_services, create_spreadsheet_image)(params);
    case screen_tag("TEXT"): return SERVICE(screen_client_services, create_text_item)(params);
    case screen_tag("WIFI"): return SERVICE(screen_client_services, create_wif_image)(params);
    default: return nullptr;
  }
}

ScreenAction* rvScreenEngineClient::CreateAction(int id) {
  // Gives an object to the actions with a class of their own. For others the answer is null,
  // though the number may still do its work in HandleAction, as 5002 does.
  switch (id) {
    case 8001: return new (SCREEN_MEM_ACTION, "Action") ScreenActionRandom;
    case 25069: return new (SCREEN_MEM_ACTION, "Action") ScreenActionCheckOnline;
    case 5004:
    case 5006:
    case 5007:
    case 5020:
    case 5021: return new (SCREEN_MEM_ACTION, "Action") ScreenActionDone;
    default: return nullptr;
  }
}

// ---- The game's answers -------------------------------------------------------------------------

void rvScreenEngineClient::HandleAction(ScreenMgr* manager, const ScreenAction* action, int) {
  // An action written with no parameters (the boot screen's 8006, 8007, 8009 and 8010 among
  // them) has no list at all: it reads as an empty one.
  static const ScreenParams no_params = {};
  const ScreenParams* p = action->m_params ? action->m_params : &no_params;
  // The game variables come first, and an action they take never reaches the switch: a case added
  // below for such a number would not run.
  if (ScreenControl::m_pGameVariables->HandleAction(manager, action)) return;
  GameVariableDispatcher& variables = *ScreenControl::m_pGameVariables;
  // Where a case takes a player from this parameter it counts from 1, hence the param - 1 passed
  // as an index below.
  const s32 param = s32(action->m_param);
  Screen* screen = action->m_object ? action->m_object->GetScreen() : nullptr;
  switch (action->m_id) {
    case 1: {
      // The variable is a percentage of the scene's length: 25 with a maximum time of 200 plays up
      // to 50.
      ScreenAnimScene* scene = screen ? screen->GetAnimScene(p->GetInt(0)) : nullptr;
      if (scene)
        scene->PlayUntilTime(game_variables.GetInt(p->GetResourceID(1)) * scene->GetMaxTime() /
                             100);
      return;
    }
    case 1074:
      if (p->GetInt(0) == 2) run_sub_actions(manager, action);
      return;
    case SCREEN_ACTION_REFRESH_OPTIONS:
      if (screen) ScreenControl::RefreshAllOptions(screen);
      return;
    case SCREEN_ACTION_REFRESH_COLLECTIONS:
      if (screen) ScreenControl::RefreshAllCollections(screen);
      return;
    case 5001:
      // An action without a player keeps the one who last chose.
      if (param >= 1) menu_player = param - 1;
      set_target_game_mode(menu_player, p->GetInt(0));
      // A fade lasts several frames, and a process without a stack cannot sleep where it stands.
      // The screens are disposed of after it, so they stay up while the picture darkens.
      if (aproc && rvproc_has_stack(aproc)) fade_to_black(8, 1);
      manager->Dispose(0);
      return;
    case 5002: return play_ui_sound(p->GetResourceID(0));
    case 5010: return snd_stop_all();
    case 5011:
      if (auto* text = element<ScreenText>(p, 0)) {
        text->SetColor(p->GetColor(1));
        text->m_changed |= SCREEN_CHANGED_COLOR;
      }
      return;
    case 5012:
      if (auto* poly = element<ScreenPoly>(p, 0))
        poly->SetCornerColor(p->GetInt(1), p->GetColor(2));
      return;
    case 5013:
      if (ScreenObject* object = p->GetScreenObject(0)) {
        const u32 c = p->GetColor(1);
        // Splits the packed colour from the top byte down into factors from 0 to 1: 0xFF8000FF
        // gives 1.0, about 0.5, 0.0 and 1.0.
        const SEVec4_t scale = {{f32(c >> 24) / 255.0f, f32((c >> 16) & 0xFF) / 255.0f,
                                 f32((c >> 8) & 0xFF) / 255.0f, f32(c & 0xFF) / 255.0f}};
        object->SetColorScale(&scale);
      }
      return;
    case 5014:
    case 5015:
      // An element may have no live effect; then neither resume nor reset is tried.
      if (auto* fx = element<ScreenParticle>(p, 0); fx && fx->GetEffect()) {
        if (action->m_id == 5014)
          fx_resume_emit(fx->m_handle);
        else
          fx_reset(fx->m_handle);
      }
      return;
    case 5031: return SERVICE(screen_client_services, movelist_change_style)(p->GetInt(0));
    case 5032: return SERVICE(screen_client_services, start_movelist)();
    case 5033:
      if (ScreenObject* sheet = p->GetScreenObject(0))
        SERVICE(screen_client_services, movelist_change_move)
      (SERVICE(screen_client_services, spreadsheet_selected_item)(sheet));
      return;
    case 8000: {
      const s32 number = p->GetInt(0);
      // Other numbers are turned away here, as player() would take them for the second player.
      if (number != 1 && number != 2) return;
      plyr_info_struct& who = player(number);
      who.port = number - 1;
      SERVICE(screen_client_services, pselect_update_selbox_pos)(number - 1, p->GetInt(1));
      if (who.port != NO_PORT && who.port != 2)
        SERVICE(screen_client_services, send_player_status_msg)(&who);
      return;
    }
    case 8002: return SERVICE(screen_client_services, bg_pselect_set_character)(p->GetInt(0) - 1);
    case 8003:
      return SERVICE(screen_client_services, pselect_start_code_entry)(param - 1,
                                                                       player(param).port);
    case 8004:
      if (SERVICE(screen_client_services, pselect_background_select_available)())
        run_sub_actions(manager, action);
      return;
    case 8005: player(param).flags[0] |= PLYR_ALT_COSTUME; return;
    case 8006: return SERVICE(screen_client_services, set_ppwls_input_done)();
    case 8007: return SERVICE(screen_client_services, reset_ppwls_timeout)();
    case 8008:
      // Both bits must be set; one of them alone does not run the sub-actions.
      if ((g_game_info.flags[4] & 0xC0) == 0xC0) run_sub_actions(manager, action);
      return;
    case 8009: return SERVICE(screen_client_services, format_or_recreate_left_device)();
    case 8010: return SERVICE(screen_client_services, format_or_recreate_right_device)();
    case 8013: return SERVICE(screen_client_services, pselect_handicap_show)(0, 0);
    case 8014: return SERVICE(screen_client_services, pselect_handicap_show)(1, 0);
    case 8015: return SERVICE(screen_client_services, start_loading_vistry_image)();
    case 8016:
      if (!online() && SERVICE(screen_client_services, count_all_profiles)() != 0)
        run_sub_actions(manager, action);
      return;
    case 8017: {
      const s32 who = p->GetInt(0) == 1 ? 0 : 1;
      // The order of the tests matters: the profile's word is read only once the profile is known
      // to be loaded.
      if (!online() && SERVICE(gamevar_services, profile_is_loaded)(who) &&
          SERVICE(screen_client_services, profile_word)(who, 1300) != 0)
        run_sub_actions(manager, action);
      return;
    }
    case 8018: return SERVICE(screen_client_services, bg_pselect_save_team)(param - 1);
    case 8019: return SERVICE(screen_client_services, bg_pselect_load_team)(param - 1);
    case 8022:
    case 8023: {
      // 8022 stands for player 0 and 8023 for player 1. The player is marked as joined before the
      // event goes out, so screens that answer it see the new state.
      const s32 who = action->m_id - 8022;
      g_game_info.players[who].control_state = PLYR_CONTROL_JOINED;
      return SERVICE(client_services, fire_screen_forge_event)(8100, who);
    }
    case 8024: return SERVICE(screen_client_services, wager_completed)();
    case 8025: return SERVICE(screen_client_services, wager_cancelled)();
    case 8026: return SERVICE(screen_client_services, ck_increment_bet)();
    case 8027: return SERVICE(screen_client_services, ck_decrement_bet)();
    case 8028: return SERVICE(screen_client_services, ck_decrement_wager_zell_type)();
    case 8029: return SERVICE(screen_client_services, ck_increment_wager_zell_type)();
    case 8031: return SERVICE(screen_client_services, pselect_random_select)(param - 1);
    case 8032: return SERVICE(screen_client_services, play_current_soundtrack)();
    case 8034:
      if (g_game_info.bet_placed != 0) run_sub_actions(manager, action);
      return;
    case 8035: return SERVICE(screen_client_services, pselect_player_canceled)(p->GetInt(0) - 1);
    case 8036:
      if (SERVICE(screen_client_services, pselect_is_random)(param - 1))
        run_sub_actions(manager, action);
      return;
    case 8037: return SERVICE(screen_client_services, kill_vistry_bio_text)();
    case 8038: return SERVICE(screen_client_services, unhide_vistry_bio_text)();
    case 8039: return SERVICE(screen_client_services, hide_vistry_bio_text)();
    case 9000: {
      // The movie's size counts only when all four parameters are written; with any other number
      // of them it is 256 by 256.
      const bool sized = p->GetCount() == 4;
      rvMovieTexInit(p->GetInt(0), element<ScreenPoly>(p, 1), sized ? p->GetInt(2) : 256,
                     sized ? p->GetInt(3) : 256);
      return;
    }
    case 9001:
      return SERVICE(screen_client_services, screen_engine_play_movie)(p->GetResourceID(1));
    case 9002: return movie_player_reset();
    case 9003: return rvMovieTexStop(p->GetInt(0));
    case 9050:
      // The sound is stopped after the fade, so it is still heard while the picture goes dark.
      if (aproc && rvproc_has_stack(aproc)) fade_to_black(8, 1);
      return snd_stop_all();
    case 11000: return variables.SetInt(-1, p->GetResourceID(0), p->GetInt(1));
    case 11002: {
      auto* text = element<ScreenText>(p, 0);
      // The key is looked up in the set of the active screen, not in that of the action's object.
      // If the text, library or key is missing, the text stays as it was.
      ScreenSet* set = top_set(manager);
      ScreenResourceLibrary* library = set ? set->GetResourceLibrary() : nullptr;
      const char* key = p->GetName(1);
      if (text && library && key) text->SetText(library->GetString(key));
      return;
    }
    case 11009:
      variables.SetString(p->GetResourceID(0), "");
      if (screen) ScreenControl::RefreshAllOptions(screen);
      return;
    case 11011: {
      const int id = p->GetResourceID(0);
      // Adds a signed step to a variable: 7 with a step of -1 becomes 6. No limits are applied
      // here.
      return variables.SetInt(-1, id, variables.GetInt(id) + p->GetInt(1));
    }
    // The defaults are restored first, so that the menu music already playing is set again under
    // them.
    case 11400: reset_default_audio_settings(); return reapply_menu_music_volume();
    case 12000: return save_game_settings_in_action_handler();
    case 12001:
      return SERVICE(screen_client_services, pselect_start_code_entry)(0, player(param).port);
    case 12002:
    case 14000: return SERVICE(screen_client_services, reset_video_defaults)();
    case 13000: return reset_default_gameplay_settings();
    case 14002: return SERVICE(screen_client_services, adjust_screen_reset)();
    case 14003: return SERVICE(screen_client_services, adjust_screen_position)(p->GetInt(0));
    case 26000:
      // The third parameter picks the comparison between the variable and the second one; the
      // sub-actions run when it holds.
      if (ScreenIntegerCompare(variables.GetInt(p->GetResourceID(0)), p->GetInt(1), p->GetInt(2)))
        run_sub_actions(manager, action);
      return;
    case 0xFF0007:
      return SERVICE(screen_client_services, pp_name_entry_proces_char_entry)(p->GetName(0));
    default: return;
  }
}

void rvScreenEngineClient::HandleEvent(ScreenObject* object, int event, int param) {
  // Cases leave by break and not by return, because each event, handled here or not, must still
  // reach the game variables at the end.
  switch (event) {
    case 8121: SERVICE(screen_client_services, pselect_bgnd_select_done)(); break;
    case 8122:
      // The arena is set to -1 before the selection is closed; 8121 closes it and keeps the arena.
      SERVICE(gamevar_services, pselect_set_arena)(-1);
      SERVICE(screen_client_services, pselect_bgnd_select_done)();
      break;
    case 8132:
    case 8133: {
      // 8132 stands for player 0 and 8133 for player 1. The code state is reset even when no
      // profile was loaded, while unloading needs one.
      const s32 who = event - 8132;
      if (SERVICE(gamevar_services, profile_is_loaded)(who))
        SERVICE(screen_client_services, unload_player_profile)(who);
      SERVICE(screen_client_services, set_profile_code_state)(who, 0);
      // Parameter 1 for either player: the screen refreshes its profile lists, whoever left.
      SERVICE(client_services, fire_screen_forge_event)(8164, 1);
      break;
    }
    case 8175: destroy_rvprocs_pid(ORPHAN_PID); break;
    // This service takes the player's own record, so number 1 passes the address of players[0];
    // the cancel events below pass an index from 0 instead.
    case 600100: SERVICE(screen_client_services, pselect_player_selected)(&player(1)); break;
    case 600101: SERVICE(screen_client_services, pselect_player_selected)(&player(2)); break;
    case 600102: SERVICE(screen_client_services, bg_pselect_player_canceled)(0); break;
    case 600103: SERVICE(screen_client_services, bg_pselect_player_canceled)(1); break;
    case 600104:
    case 600105: SERVICE(screen_client_services, pselect_init_arena_select)(); break;
    case 600106: SERVICE(screen_client_services, pselect_handicap_show)(0, 1); break;
    case 600107: SERVICE(screen_client_services, pselect_handicap_show)(1, 1); break;
    case 600112: SERVICE(screen_client_services, pselect_player_moved)(0); break;
    case 600113: SERVICE(screen_client_services, pselect_player_moved)(1); break;
    default: break;
  }
  ScreenControl::m_pGameVariables->HandleEvent(object, event, param);
}

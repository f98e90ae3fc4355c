// widget_fixture.h -- what the widgets' tests share: a fake bank of game variables (integers,
// strings, position arrays, row and column states, string lists and matrices, texture
// collections, entries it declares invalid) that records what the widgets ask of it; widgets
// that record the events they fire, the sub-actions they run and the sounds they play; parameter
// lists and actions laid out as loading leaves them; text and quad elements in the sample font.
#pragma once

#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/widgets/widgets.h"
#include "tests/scene/twod/scene_fixture.h"

namespace widget_test {

// Texts the widgets show must lie in console memory, as the game's own do.
inline char* arena_copy(const std::string& text) {
  auto* copy = static_cast<char*>(ScreenUtil::Malloc(text.size() + 1, SCREEN_MEM_INIT, "Text"));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

class FakeBank : public GameVariables {
 public:
  FakeBank() {
    SetOptionRange(0, 0x7FFFFFFF);
    SetCollectionRange(0, 0x7FFFFFFF);
  }
  ~FakeBank() override {
    for (char* s : owned_) ScreenUtil::Free(s);
  }
  int GetInt(int id) override { return ints[id]; }
  int IsValidInt(int id, int value, int) override { return invalid.count(value) ? 0 : 1; }
  void SetInt(int id, int value) override {
    ints[id] = value;
    writes.push_back(value);
  }
  f32 GetFloat(int) override { return 0; }
  void SetFloat(int, f32) override {}
  const char* GetString(int id) override {
    auto it = strings.find(id);
    return it == strings.end() ? nullptr : it->second;
  }
  void SetString(int id, const char* text) override {
    strings[id] = Own(text);
    string_writes.push_back(text);
  }
  void GetIntArray(int id, int* values, int count) override {
    for (int i = 0; i < count && i < 4; ++i) values[i] = arrays[id][i];
  }
  void SetIntArray(int id, int* values, int count) override {
    for (int i = 0; i < count && i < 4; ++i) arrays[id][i] = values[i];
  }
  int IsValidOption(int id) override { return valid_option; }
  int GetRowState(int, int row) override { return row_states[row]; }
  void SetRowState(int, int row, int state) override { row_states[row] = state; }
  int GetColState(int, int column) override { return column_states[column]; }
  void SetColState(int, int column, int state) override { column_states[column] = state; }
  int GetStringCollection(int id, char*** out) override {
    *out = list.empty() ? nullptr : list.data();
    return int(list.size());
  }
  int GetStringMatrixCollection(int, char*** out, int& columns) override {
    columns = matrix_columns;
    *out = matrix.empty() ? nullptr : matrix.data();
    return matrix_columns > 0 ? int(matrix.size()) / matrix_columns : 0;
  }
  void FreeStringCollection(int, char**, unsigned) override { ++frees; }
  int GetNumStrings(int) override { return int(list.size()); }
  int GetTextureCollection(int, GMTextureInfo_t* out, unsigned& per_row) override {
    *out = textures;
    per_row = texture_columns;
    return texture_columns > 0 ? (textures.count + int(texture_columns) - 1) / int(texture_columns)
                               : 0;
  }
  void FreeTextureCollection(int, GMTextureInfo_t* info) override {
    ++frees;
    *info = {};
  }

  char* Own(const std::string& text) {
    owned_.push_back(arena_copy(text));
    return owned_.back();
  }
  void List(std::initializer_list<const char*> entries) {
    list.clear();
    for (const char* e : entries) list.push_back(Own(e));
  }
  void Matrix(int columns, int count) {  // entries "r<row>c<column>"
    matrix.clear();
    matrix_columns = columns;
    for (int i = 0; i < count; ++i)
      matrix.push_back(Own("r" + std::to_string(i / columns) + "c" + std::to_string(i % columns)));
  }

  std::map<int, int> ints;
  std::map<int, const char*> strings;
  std::map<int, std::array<int, 4>> arrays;
  std::map<int, int> row_states, column_states;
  std::vector<char*> list, matrix;
  int matrix_columns = 0;
  GMTextureInfo_t textures = {};
  unsigned texture_columns = 0;
  std::set<int> invalid;
  int valid_option = 1;
  std::vector<int> writes;
  std::vector<std::string> string_writes;
  int frees = 0;

 private:
  std::vector<char*> owned_;
};

// A widget that records what it fires, runs and plays.
template <class W>
class Probe : public W {
 public:
  void Fire(ScreenMgr*, int event, int param) override {
    fired.push_back(event);
    params.push_back(param);
  }
  void RunSubActions(ScreenMgr*, const ScreenAction*) override { ++sub_actions; }
  void PlayUiSound(int number) override { sounds.push_back(number); }

  std::vector<int> fired, params;
  int sub_actions = 0;
  std::vector<int> sounds;
};

// One parameter: its type and value (an integer, the bits of a float, an address).
struct Param {
  u32 type;
  u32 value;
};
inline Param I(int v) { return {0, u32(v)}; }
inline Param F(f32 v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  return {2, bits};
}

class WidgetTest : public SceneTwod {
 protected:
  void SetUp() override {
    SceneTwod::SetUp();
    load_sample_font(0);
    ScreenUtil::SetScreenClient(&screen_engine_client);
    ScreenControl::m_pGameVariables->Register(&bank_);
  }
  void TearDown() override {
    for (ScreenNode* n : nodes_) delete n;
    for (void* b : blocks_) ScreenUtil::Free(b);
    ScreenControl::m_pGameVariables->Unregister(&bank_);
    ScreenUtil::SetScreenClient(nullptr);
    SceneTwod::TearDown();
  }

  template <class T>
  T* Keep(T* node) {
    nodes_.push_back(node);
    return node;
  }
  void* Block(u32 bytes) {
    void* b = ScreenUtil::Malloc(bytes, SCREEN_MEM_INIT, "Test");
    std::memset(b, 0, bytes);
    blocks_.push_back(b);
    return b;
  }
  // A node parameter: a child record naming the node.
  Param N(ScreenNode* node) {
    auto* record = static_cast<SEBaseElement_t*>(Block(sizeof(SEBaseElement_t)));
    record->node = node;
    return {SE_PARAM_NODE, addr_to_word(record)};
  }
  Param S(const std::string& text) {
    char* copy = static_cast<char*>(Block(u32(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return {SE_PARAM_STRING, addr_to_word(copy)};
  }
  ScreenParams* Params(const std::vector<Param>& values) {
    const u32 n = u32(values.size());
    auto* block = static_cast<u8*>(Block(4 + 12 * n));
    auto* params = reinterpret_cast<ScreenParams*>(block);
    auto* attributes = reinterpret_cast<SEBaseAttribute_T*>(block + 4 + 4 * n);
    params->count = n;
    for (u32 i = 0; i < n; ++i) {
      attributes[i] = {values[i].type, values[i].value};
      params->entries()[i] = &attributes[i];
    }
    return params;
  }
  int Act(ScreenNode* widget, int id, const std::vector<Param>& values = {}, unsigned param = 0) {
    ScreenAction action;
    action.m_id = id;
    action.m_params = Params(values);
    action.m_param = param;
    return widget->HandleAction(nullptr, &action);
  }
  // A text element at (x, y from the top) in the sample font, its string made.
  ScreenText* Text(f32 x, f32 y, const char* text = "", u32 color = 0x102030FF) {
    auto* record = static_cast<SEText_t*>(Block(sizeof(SEText_t)));
    record->x = x;
    record->y = y;
    record->width = 200;
    record->height = 20;
    for (int i = 0; i < 4; ++i) record->color[i] = u8(color >> (24 - 8 * i));
    const pfxfont_font* font = load_font(0);
    auto* element = Keep(new (SCREEN_MEM_INIT, "SS-Text")
                             ScreenText(record, {font, sizeof(font_metrics)}, text));
    record->node = element;
    element->ProcessEngineEvent(nullptr, SCREEN_EVENT_INSERTED);
    return element;
  }
  // A quad whose first corner in drawing order lies at (x, y from the top).
  ScreenPoly* Quad(f32 x, f32 y) {
    auto* record = static_cast<SEPoly_t*>(Block(sizeof(SEPoly_t)));
    const f32 corners[4][2] = {{x, y}, {x + 10, y}, {x, y + 10}, {x + 10, y + 10}};
    // The record's corner vert_map[0] is the first drawn.
    for (int i = 0; i < 4; ++i) {
      const int c = ScreenPoly::vert_map[i];
      record->corners[c][0] = corners[i][0];
      record->corners[c][1] = corners[i][1];
    }
    auto* quad = Keep(new (SCREEN_MEM_INIT, "SS-Poly") ScreenPoly(record, -1));
    record->node = quad;
    return quad;
  }
  static std::string Shown(ScreenText* text) {
    const rvpdata_string_obj* s = text->GetString();
    return s && s->text ? s->text.get() : "";
  }

  FakeBank bank_;
  std::vector<ScreenNode*> nodes_;
  std::vector<void*> blocks_;
};

}  // namespace widget_test

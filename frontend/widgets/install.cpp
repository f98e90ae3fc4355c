// install.cpp -- the screen client's widget entries filled with the widgets built here.

#include "frontend/widgets/widgets.h"

namespace {

template <class W>
ScreenControl* make(const char* label) {
  return new (SCREEN_MEM_INIT, label) W;
}

}  // namespace

void widgets_install() {
  auto& s = screen_client_services;
  s.create_text_item = [](ScreenParams*) { return make<TextItem>("TextItem"); };
  s.create_spreadsheet_text = [](ScreenParams*) { return make<SpreadSheet_text>("SpreadSheet"); };
  s.create_spreadsheet_image = [](ScreenParams*) { return make<SpreadSheet_image>("SpreadSheet"); };
  s.create_text_list = [](ScreenParams*) { return make<TextList>("TextList"); };
  s.create_image_list = [](ScreenParams*) { return make<ImageList>("ImageList"); };
  s.create_key_pad = [](ScreenParams*) { return make<KeyPad>("KeyPad"); };
  s.create_key_entry = [](ScreenParams*) { return make<KeyEntry>("KeyEntry"); };
  s.create_wif_image = [](ScreenParams*) { return make<WifImage>("WifImage"); };
  // The selected item of a sheet: its cursor row, a row of the matrix being one item whose
  // columns are its fields (the move list's move, buttons and extra text).
  s.spreadsheet_selected_item = [](ScreenObject* object) -> s32 {
    auto* sheet = dynamic_cast<SpreadSheet*>(object);
    return sheet ? sheet->m_position[SpreadSheet::CURSOR_ROW] : 0;
  };
}

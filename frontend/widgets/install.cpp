// install.cpp -- the screen client's widget entries filled with the widgets built here.

#include "frontend/widgets/widgets.h"

void widgets_install() {
  screen_client_services.create_text_item = [](ScreenParams*) -> ScreenControl* {
    return new (SCREEN_MEM_INIT, "TextItem") TextItem;
  };
}

// widgets.h -- the game's widgets of the screen engine: controls the screen client makes by
// their codes. The text box ('TEXT') shows a string variable broken into the lines of its text
// element's box and scrolls through it.
#pragma once

#include "frontend/client/client.h"
#include "frontend/screen/screen.h"

// The text box. Parameter 0 is its string variable, parameter 1 its text element.
class TextItem : public ScreenControl {
 public:
  // Actions of the text box; the ones that run sub-actions run them when their test holds.
  static constexpr int ACTION_SCROLL = 0xf1000000;        // down: one line
  static constexpr int ACTION_SCROLL_LINES = 0xf1000001;  // down, lines
  static constexpr int ACTION_TO_TOP = 0xf1000002;
  static constexpr int ACTION_IF_NOT_TOP = 0xf1000003;
  static constexpr int ACTION_IF_NOT_END = 0xf1000004;
  static constexpr int ACTION_TO_END = 0xf1000005;
  static constexpr int EVENT_RESET = 5001;  // like insertion: back to the first line

  ~TextItem() override;
  void Dispose() override;
  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override;
  void HandleEvent(ScreenMgr* manager, int event, int param) override;
  void ProcessParams(ScreenParams* params) override;
  // Reads the variable again and breaks it into lines; a box that showed the end of its text
  // keeps following the end as the text grows.
  void RefreshOption() override;
  // Shows the lines from the first line shown, as many as the box holds.
  void UpdateString();
  // Moves the first line shown up (down 0) or down by `lines`, keeping the box full.
  void ScrollText(int down, int lines);
  // Lines the box shows at once: its height over its font's whole line height; at least 1.
  int VisibleLines() const;

  ScreenText* m_element = nullptr;
  char* m_copy = nullptr;          // the box's own copy of the text, cut after its last line
  const char* m_source = nullptr;  // the variable's value at the last refresh
  u8 m_savedChar = 255;            // the character the cut replaced, and where (-1: no cut)
  int m_savedPos = -1;
  int m_firstLine = 0;
  int m_lineCount = -1;  // -1 until the first refresh after insertion
  int* m_lineStarts = nullptr;

 private:
  void Uncut();
  void FreeText();  // the line table and the copy
};

// Fills the screen client's entries for the widgets built here.
void widgets_install();

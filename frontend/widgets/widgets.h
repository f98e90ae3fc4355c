// widgets.h -- the game's widgets of the screen engine: controls the screen client makes by
// their codes. The spreadsheets ('SPSH', 'SPSI') show a window of a matrix with a cursor cell;
// the text list ('LIST') and image list ('IMLI') choose one entry of a collection; the key pad
// ('KPAD') and its keys ('KENT') edit up to four text fields; the text box ('TEXT') shows a
// string variable broken into the lines of its text element's box and scrolls through it; the
// animated picture ('WIFI') runs a list of textures on an element.
#pragma once

#include "frontend/client/client.h"
#include "frontend/screen/screen.h"
#include "kernel/proc/rv_struct.h"

struct ani_texture_control;

// What every widget here shares: events fired at itself, sub-actions run when a test holds and
// the menu sounds, each one call so that a widget's behaviour can be watched whole.
class GameWidget : public ScreenControl {
 public:
  virtual void Fire(ScreenMgr* manager, int event, int param);
  virtual void RunSubActions(ScreenMgr* manager, const ScreenAction* action);
  virtual void PlayUiSound(int number);
  // Moves a node by an offset in screen pixels, y down (a quad by its offset, an object by its
  // extra offset), and shows it. Null does nothing.
  static void PlaceNode(ScreenNode* node, f32 dx, f32 dy);
};

// ---- Spreadsheets ------------------------------------------------------------------------------
// A window of visible columns by visible rows over a matrix a collection variable supplies, with
// a cursor cell. The position (first column, first row, cursor column, cursor row) is the option
// variable's four integers. Parameters: 0 visible columns, 1 visible rows, 2 and 3 unused totals,
// 4 the collection, 5 the option, 6 a highlight colour follows, 7 bit 0 column highlighting and
// marker, bit 1 row highlighting and marker, 8 wrap, 9 a UI sound on every move; then, each when
// enabled, the colour, the sound number, the column marker, the row marker; then the cells, row
// by row. A sheet with fewer than one visible column or row is inert; a cell whose parameter is
// missing is null and never shown.
class SpreadSheet : public GameWidget {
 public:
  static constexpr int EVENT_ROW_STATE = 0x53500000;
  static constexpr int EVENT_COLUMN_STATE = 0x53500001;
  static constexpr int EVENT_UPDATED = 0x53500002;
  static constexpr int EVENT_REFRESH = 0x53500003;
  static constexpr int ACTION_DOWN = 2002, ACTION_UP = 2003, ACTION_LEFT = 2004,
                       ACTION_RIGHT = 2005;
  static constexpr int ACTION_UP_N = 0x53500060, ACTION_DOWN_N = 0x53500061,
                       ACTION_LEFT_N = 0x53500062, ACTION_RIGHT_N = 0x53500063;
  // Row actions from 0x53500000; the same thirteen for columns from 0x53500030.
  static constexpr int ACTION_ROWS = 0x53500000, ACTION_COLUMNS = 0x53500030;
  enum RowAction : int {
    SET_STATE_AT,
    ADD_STATE_AT,
    SUB_STATE_AT,
    SET_STATE,
    ADD_STATE,
    SUB_STATE,
    IF_FIRST,
    IF_STATE_AT,
    IF_SHOWN,
    IF_PLACE,
    IF_CURSOR,
    IF_CURSOR_STATE,
    IF_CLASS,
    ROW_ACTION_COUNT
  };
  enum { FIRST_COLUMN, FIRST_ROW, CURSOR_COLUMN, CURSOR_ROW };

  ~SpreadSheet() override;
  void Dispose() override;
  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override;
  void HandleEvent(ScreenMgr* manager, int event, int param) override;
  void ProcessParams(ScreenParams* params) override;
  void RefreshCollection() override;
  void RefreshOption() override { RefreshOption(1); }
  virtual int AllocateCollection() = 0;  // the total rows; the total columns set
  virtual void FinishSetup(ScreenParams* params, int first) = 0;
  virtual void ClearContents() = 0;
  virtual void FreeCollection() = 0;

  void RefreshOption(int update);
  void ScrollRight(int n);
  void ScrollLeft(int n);
  void ScrollUp(int n);
  void ScrollDown(int n);
  void WritePosition();  // the position to the option variable
  bool Inert() const { return m_visibleColumns < 1 || m_visibleRows < 1; }
  ScreenNode* Cell(int n) const { return n >= 0 && n < m_cellCount ? m_cells[n] : nullptr; }

  u8 m_highlight[4] = {};
  ScreenNode* m_columnMarker = nullptr;
  ScreenNode* m_rowMarker = nullptr;
  f32 m_columnRef[3] = {}, m_rowRef[3] = {};
  s32 m_position[4] = {};
  s32 m_visibleColumns = 0, m_visibleRows = 0, m_totalColumns = 0, m_totalRows = 0;
  bool m_wrap = false, m_columnHighlight = false, m_rowHighlight = false;
  bool m_hasHighlight = false, m_ready = false, m_sound = false;
  s32 m_uiSound = 0;
  ScreenNode** m_cells = nullptr;
  s32 m_cellCount = 0;

 protected:
  void CollectionRefresh();
  void AfterMove(bool moved, int n);
  void HideMarkers();
  bool Shown(int row, int column, int entries) const;
  int RowAction(ScreenMgr* manager, const ScreenAction* action, bool columns);
};

// Cells are text elements showing one string of a string matrix.
class SpreadSheet_text : public SpreadSheet {
 public:
  ~SpreadSheet_text() override;
  void Dispose() override;
  void Update() override;
  int AllocateCollection() override;
  void FinishSetup(ScreenParams* params, int first) override;
  void ClearContents() override;
  void FreeCollection() override;
  // A text cell's place: the live string's x and 480 less its y, else its record's x and y.
  static void TextPlace(const ScreenText* text, f32* x, f32* y);

  u8 (*m_savedColors)[4] = nullptr;
  char** m_strings = nullptr;
};

// Cells are quads showing one texture of a texture collection.
class SpreadSheet_image : public SpreadSheet {
 public:
  ~SpreadSheet_image() override;
  void Dispose() override;
  void Update() override;
  int AllocateCollection() override;
  void FinishSetup(ScreenParams* params, int first) override;
  void ClearContents() override;
  void FreeCollection() override;
  // A quad's first corner in drawing order, y down from the top of the screen.
  static void Corner(const ScreenPoly* poly, f32* x, f32* y);

  GMTextureInfo_t m_info = {};
  bool m_loaded = false;
};

// ---- Lists -------------------------------------------------------------------------------------
// A column of text rows over a string collection; the selected entry is the option variable.
// Without a collection but with an option it is a number field showing the option's integer.
// Parameters: 0 visible rows, 1 collection, 2 option, 3 wrap, 4 unused, 5 a highlight node
// follows in 6; then the rows, top to bottom.
class TextList : public GameWidget {
 public:
  static constexpr int ACTION_NEXT = 0x100001, ACTION_PREVIOUS = 0x100002;
  static constexpr int ACTION_WRITE = 2018;
  static constexpr int ACTION_IF_SELECTION = 0x100003, ACTION_IF_CLASS = 0x100004,
                       ACTION_IF_ROW = 0x100005;
  static constexpr int NUMBER_BYTES = 12;  // "-2147483648" and its terminator

  ~TextList() override;
  void Dispose() override;
  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override;
  void HandleEvent(ScreenMgr* manager, int event, int param) override;
  void ProcessParams(ScreenParams* params) override;
  void Update() override;
  void RefreshCollection() override { RefreshCollection(1); }
  void RefreshOption() override;
  virtual void Move(int step);
  virtual void ScrollInc(int n);
  virtual void ScrollDec(int n);
  void RefreshCollection(int update);
  void ClearStrings();

  bool NumberMode() const { return m_collectionId < 0 && m_optionId >= 0; }
  // Whether the game accepts an entry: IsValidInt(option, entry, collection).
  bool Valid(int entry);
  void ReadOption();  // the selection from the option, made valid and visible; no redraw
  bool AtEnd(int selection, int step) const;
  void KeepVisible();
  void PageWindow();
  void FreeStrings();

  ScreenText** m_rows = nullptr;
  ScreenNode* m_highlightNode = nullptr;
  char** m_strings = nullptr;
  s32 m_first = 0, m_selection = 0, m_count = 0, m_visibleRows = 0;
  bool m_wrap = false, m_hasHighlight = false, m_ready = false;
  s32 m_rowCount = 0;    // rows in the table
  f32 m_rowRef[2] = {};  // the top row's place, from which the highlight is moved
};

// A row of quad slots over a texture collection; the selected entry is the option variable.
// Parameters: 0 visible slots, 1 collection, 2 option, 3 wrap, 4 a highlight node follows in 5;
// then the slots.
class ImageList : public GameWidget {
 public:
  ~ImageList() override;
  void Dispose() override;
  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override;
  void HandleEvent(ScreenMgr* manager, int event, int param) override;
  void ProcessParams(ScreenParams* params) override;
  void Update() override;
  void RefreshCollection() override;
  void RefreshOption() override;
  virtual void Increment(int n);
  virtual void Decrement(int n);
  virtual void ScrollInc(int n);
  virtual void ScrollDec(int n);
  bool TakeNewData();  // true when fresh textures were taken
  void Free();

  GMTextureInfo_t m_info = {};
  bool m_loaded = false;
  ScreenPoly** m_slots = nullptr;
  ScreenPoly* m_highlightNode = nullptr;
  f32 m_highlightRef[3] = {};
  s32 m_first = 0, m_selection = 0, m_visibleSlots = 0;
  bool m_wrap = false, m_hasHighlight = false;
  s32 m_slotCount = 0;
};

// ---- Key pad -----------------------------------------------------------------------------------
// An on-screen keyboard over up to four string variables (parameters 0 to 3); parameter 4 the
// maximum length (at most 31), parameter 5 the field count.
class KeyPad : public GameWidget {
 public:
  static constexpr int BUFFER_BYTES = 32;
  static constexpr int MAX_LENGTH = BUFFER_BYTES - 1;
  static constexpr int FIELDS = 4;
  static constexpr int ACTION_SET_FIELD = 0xff0001, ACTION_NEXT_FIELD = 0xff0002,
                       ACTION_PREVIOUS_FIELD = 0xff0003, ACTION_IF_FIELD = 0xff0004,
                       ACTION_IF_NOT_FIELD = 0xff0005, ACTION_KEY = 0xff0007,
                       ACTION_CHANGE_CASE = 0xff0010;
  static constexpr int EVENT_FULL = 0xfa0000, EVENT_FIELD_DONE = 0xfa0001,
                       EVENT_DELETE_FULL = 0xfb0000, EVENT_NOT_VALID = 0xfc0000,
                       EVENT_LAST_FIELD = 0xfd0001, EVENT_LEFT_FIELD = 0xfe0000,
                       EVENT_FIELD = 0xff0000;

  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override;
  void HandleEvent(ScreenMgr* manager, int event, int param) override;
  void ProcessParams(ScreenParams* params) override;
  void RefreshOption() override;
  void SetKey(ScreenMgr* manager, const ScreenAction* action, const char* key);
  void ChangeCase(unsigned upper);

  char m_buffer[BUFFER_BYTES] = {};
  s32 m_length = 0;
  s32 m_fields[FIELDS] = {-1, -1, -1, -1};
  s32 m_maxLength = 0;
  s32 m_current = 0;
  s32 m_fieldCount = 0;
  bool m_upper = false;

 private:
  void FieldChanged(ScreenMgr* manager, unsigned param);
};
// Letters of every one-character text element below the children, to any depth, to upper or
// lower case.
void _ChangeCase(SEElements_t* children, unsigned upper);
// The delete, space and end keys' names in a language (0..5; others as 0).
struct key_pad_names {
  const char* del;
  const char* space;
  const char* end;
};
const key_pad_names& key_pad_names_for(s32 language);

// One key of a key pad: its parent object.
class KeyEntry : public GameWidget {
 public:
  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override;
};

// ---- Animated picture --------------------------------------------------------------------------
// Parameters: 0 the frame count (at most 16; more leaves it inert), 1 the frame rate, 2 the quad
// it animates, 3 on the texture names, loaded in upper case from the client's art slot.
class WifImage : public GameWidget {
 public:
  static constexpr int MAX_FRAMES = 16;
  ~WifImage() override;
  void Init() override {}
  void Dispose() override;
  void Close() override;
  void HandleEvent(ScreenMgr* manager, int event, int param) override;
  void ProcessParams(ScreenParams* params) override;

  item m_control = {};
  ScreenPoly* m_target = nullptr;
  bool m_started = false;
  s32 m_frameCount = 0;
  f32 m_frameRate = 0;
  RwTexture* m_frames[MAX_FRAMES] = {};

 private:
  void Stop();
};

// The text box. Parameter 0 is its string variable, parameter 1 its text element.
class TextItem : public GameWidget {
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

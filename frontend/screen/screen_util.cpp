// screen_util.cpp -- the engine's link to its client (memory, reports), the resource libraries
// and the "STRINGS" block reader, and the game's transform stack over a renderer frame.

#include <cstring>
#include <strings.h>

#include "frontend/screen/screen.h"
#include "renderkit/rwcore.h"

// Links the engine to its client's memory and error reports, and builds the string library and the
// RenderWare transform stack. SetScreenClient must come before any allocation: with no client,
// Malloc gives null and Free does nothing. ReadStringData decodes a text block line by line and
// passes each match to SetString, which stores a copy the library owns; GetString falls back on
// the parent library. Each matrix stack wraps one RwFrame, and its operations do nothing until
// Init has created it.
ScreenClient* ScreenUtil::m_pClient = nullptr;

void ScreenUtil::SetScreenClient(ScreenClient* client) { m_pClient = client; }

void* ScreenUtil::Malloc(unsigned long size, int tag, const char* label) {
  return m_pClient ? m_pClient->Malloc(size, tag, label) : nullptr;
}

void ScreenUtil::Free(void* block) {
  if (block && m_pClient) m_pClient->Free(block);
}

void ScreenUtil::ReportError(const char* text, const char* file, int line) {
  if (m_pClient) m_pClient->ReportError(text, file, line);
}

// Reads exactly four characters, so the caller must have that many. Only upper-case letters count
// as digits and anything else is 0: "0041" gives 65, but "004a" gives 64.
int ScreenUtil::ReadHexInt(const char* digits) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = digits[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
    value = value << 4 | d;
  }
  return value;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, so callers must test it.
void* ScreenAllocated::operator new(std::size_t size, u32 tag, const char* label) noexcept {
  return ScreenUtil::Malloc(size, int(tag), label);
}
void ScreenAllocated::operator delete(void* block) noexcept { ScreenUtil::Free(block); }
// Matches the new above with its tag and label; the language calls it if a constructor throws.
void ScreenAllocated::operator delete(void* block, u32, const char*) noexcept {
  ScreenUtil::Free(block);
}

// ---- Resource library --------------------------------------------------------------------------
rvScreenEngineResourceLibrary::rvScreenEngineResourceLibrary(ScreenResourceLibrary* parent,
                                                             _hvMemHeap* heap)
    : ScreenResourceLibrary(parent) {
  std::memset(&m_table, 0, sizeof m_table);
  hashtable_dynamic_init(&m_table, SCREEN_STRING_BUCKETS, heap);
}

rvScreenEngineResourceLibrary::~rvScreenEngineResourceLibrary() {
  // The table holds only pointers to the texts, so they must be freed while it can still be
  // walked.
  hashtable_foreach(&m_table, [](void* text) { ScreenUtil::Free(text); });
  hashtable_destroy(&m_table);
}

const char* rvScreenEngineResourceLibrary::GetString(const char* key) {
  if (!key) return nullptr;
  if (const void* text = hashtable_get(&m_table, key)) return static_cast<const char*>(text);
  return m_parent ? m_parent->GetString(key) : nullptr;
}

// The text need not end in a null, and length does not count one. Replacing a key frees its old
// text, so pointers GetString gave out for that key end with it.
bool rvScreenEngineResourceLibrary::SetString(const char* key, const char* text, u32 length) {
  char* copy = static_cast<char*>(ScreenUtil::Malloc(length + 1, SCREEN_MEM_INIT, "SS-String"));
  if (!copy) return false;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  // Fetched before the store, after which the key would lead to the new copy. It is freed only
  // once the store succeeds, so a failure leaves the old text in place.
  void* old = hashtable_get(&m_table, key);
  if (!hashtable_store(&m_table, key, copy)) {
    ScreenUtil::Free(copy);
    return false;
  }
  ScreenUtil::Free(old);
  return true;
}

namespace {

constexpr u32 LINE_BUFFER = 2048;
constexpr u32 GROUP = 6;  // two characters ignored, four hexadecimal digits
const char kPrefix[] = "Strings/";
const char* const kLanguageNames[] = {"English-US", "Spanish", "German",
                                      "French",     "Italian", "English-US"};

}  // namespace

// Keeps the lines of one language. For German, "Strings/German/MENU/OK/xx0041xx0042" has the key
// "MENU/OK", as the last slash starts the value, and the text "AB".
void rvScreenEngineResourceLibrary::ReadStringData(const void* data, u32 length,
                                                   s32 language_setting) {
  if (!data || language_setting < 0 || language_setting > 5) return;
  const char* language = kLanguageNames[language_setting];
  const char* p = static_cast<const char*>(data);
  const char* end = p + length;
  char line[LINE_BUFFER];
  while (p < end) {
    u32 n = 0;
    while (p < end && *p != '\n' && n < LINE_BUFFER - 1) line[n++] = *p++;
    // A line is cut at 2047 characters; the rest is read as a line of its own and skipped unless
    // it starts with the prefix.
    if (p < end && *p == '\n' && n < LINE_BUFFER - 1) ++p;
    line[n] = 0;
    if (std::strncmp(line, kPrefix, sizeof kPrefix - 1)) continue;
    char* name = line + sizeof kPrefix - 1;
    char* name_end = std::strchr(name, '/');
    char* last = std::strrchr(line, '/');
    if (!name_end || last == name_end) continue;  // no key
    // Lengths are compared first, otherwise a shortened name such as "Ger" would match "German".
    if (size_t(name_end - name) != std::strlen(language) ||
        strncasecmp(name, language, name_end - name))
      continue;
    *last = 0;
    const char* key = name_end + 1;
    const char* value = last + 1;
    char text[LINE_BUFFER / GROUP + 1];
    // At most 2047 / 6 = 341 groups fit, within the 342 bytes of text. A remainder is dropped, so
    // a carriage return after 12 characters still gives 2 groups.
    const u32 count = u32(std::strlen(value)) / GROUP;
    for (u32 i = 0; i < count; ++i)
      text[i] = char(ScreenUtil::ReadHexInt(value + i * GROUP + 2) & 0xFF);
    SetString(key, text, count);
  }
}

// ---- Transform stack ----------------------------------------------------------------------------
rvScreenEngineMatrixStack::~rvScreenEngineMatrixStack() { Dispose(); }

void rvScreenEngineMatrixStack::Init() {
  if (!m_frame) m_frame = RwFrameCreate();
}

void rvScreenEngineMatrixStack::Dispose() {
  // Clearing m_frame lets the destructor follow an explicit Dispose without destroying the frame
  // twice.
  if (!m_frame) return;
  RwFrameDestroy(m_frame);
  m_frame = nullptr;
}

void rvScreenEngineMatrixStack::SetIdentity() {
  if (!m_frame) return;
  RwMatrixSetIdentity(RwFrameGetMatrix(m_frame));
  // The matrix was written directly, so RenderWare has to be told that the frame changed.
  RwFrameUpdateObjects(m_frame);
}

void rvScreenEngineMatrixStack::AddChild(ScreenMatrixStack* child) {
  // The cast is unchecked: a child must be of this class.
  auto* c = static_cast<rvScreenEngineMatrixStack*>(child);
  if (m_frame && c && c->m_frame) RwFrameAddChild(m_frame, c->m_frame);
}

void rvScreenEngineMatrixStack::Rotate(const Screen3DVector* axis, f32 degrees) {
  const RwV3d a = {axis->x, axis->y, axis->z};
  // Post-concatenation applies each operation after those already in the matrix, so call order is
  // the order a point goes through; UpdateTransform depends on it.
  if (m_frame) RwFrameRotate(m_frame, &a, degrees, rwCOMBINEPOSTCONCAT);
}

void rvScreenEngineMatrixStack::Scale(const Screen3DVector* scale) {
  const RwV3d s = {scale->x, scale->y, scale->z};
  if (m_frame) RwFrameScale(m_frame, &s, rwCOMBINEPOSTCONCAT);
}

void rvScreenEngineMatrixStack::Translate(const Screen3DVector* offset) {
  const RwV3d t = {offset->x, offset->y, offset->z};
  if (m_frame) RwFrameTranslate(m_frame, &t, rwCOMBINEPOSTCONCAT);
}

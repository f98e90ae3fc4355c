// screen_instancer.cpp -- instancing a loaded set: a Screen per screen record, an object or the
// client's widget per object and group record, the client's element per element record, the
// idle list and the controls' parameters; destroying and closing the trees again.

#include <new>

#include "frontend/screen/screen.h"
#include "frontend/screen/screen_local.h"
#include "platform/os.h"

namespace {

// Turns a checked SCREEN block into live nodes and takes them down again. LoadSetData checks the
// block, relocates it on first use, constructs the Screen array and has CreateScreen build each
// tree through CreateObject and CreateElements, which call each other down the child lists;
// ProcessControls then hands the widgets their parameters. The block's records are the shared
// state: they hold the addresses of their nodes, and destroying or closing walks the records
// rather than the nodes. The owner word must be cleared with ReleaseBlock before another load can
// take the block.
ScreenClient* client() { return ScreenUtil::GetScreenClient(); }

bool is_object_record(const SEBaseElement_t* record) {
  return record->tag == SE_TAG_OBJECT || record->tag == SE_TAG_GROUP;
}

// Every child record of an object record, in drawing order.
template <class Fn>
void for_each_child_record(SEObject_t* record, Fn fn) {
  SEElements_t* children = record ? record->children.get() : nullptr;
  for (u32 i = 0; children && i < children->count; ++i)
    if (SEBaseElement_t* child = children->at(i)) fn(child);
}

// Disposes and deletes the nodes below an object record, depth first, clearing their records.
void destroy_children(SEObject_t* record) {
  // Children go before their parent, so a node's Dispose runs when nothing below it is left. The
  // records belong to the block and stay; clearing node keeps a later walk from reaching a deleted
  // node.
  for_each_child_record(record, [](SEBaseElement_t* child) {
    if (is_object_record(child)) destroy_children(reinterpret_cast<SEObject_t*>(child));
    if (ScreenNode* node = child->node) {
      node->Dispose();
      delete node;
    }
    child->node = nullptr;
  });
}

}  // namespace

bool ScreenInstancer::IsBlockInUse(const void* block, unsigned length) {
  if (!block || length < sizeof(SESet_t) || reinterpret_cast<uintptr_t>(block) % 4) return false;
  const auto* header = static_cast<const SESet_t*>(block);
  return header->magic == SE_MAGIC_DONE && header->owner != 0;
}

void ScreenInstancer::ReleaseBlock(SESet_t* block) {
  // Just the owner goes: the magic stays DONE, so the next LoadSetData checks the loaded form and
  // skips relocation.
  if (block) block->owner = 0;
}

bool ScreenInstancer::LoadSetData(ScreenSet* set, void* block, unsigned length, void*) {
  if (!set || !block) return false;
  if (IsBlockInUse(block, length)) {
    OSReport("screen set \"%s\": its SCREEN block is instanced by another set\n", set->GetName());
    return false;
  }
  bool relocate = false;
  if (!screen_check_block(set, block, length, &relocate)) return false;
  auto* header = static_cast<SESet_t*>(block);
  const u8* bytes = static_cast<const u8*>(block);
  // The check changes nothing in the block, so on first use the count is still big-endian: bytes
  // 00 00 00 0C give 12.
  const u32 count =
      relocate ? u32(bytes[16]) << 24 | u32(bytes[17]) << 16 | u32(bytes[18]) << 8 | bytes[19]
               : header->count;
  Screen* screens = nullptr;
  if (count) {
    // Allocated before relocation: a failure here leaves the block unchanged and without an owner,
    // so the load can be tried again.
    screens = static_cast<Screen*>(
        ScreenUtil::Malloc(count * sizeof(Screen), SCREEN_MEM_INIT, "SS-Screens"));
    if (!screens) {
      OSReport("screen set \"%s\": no memory for its %u screens\n", set->GetName(), count);
      return false;
    }
  }
  if (relocate) screen_relocate_block(block);
  header->owner = addr_to_word(set);
  set->m_screens = screens;
  set->m_screenCount = int(count);
  set->m_block = header;
  // Every Screen is constructed, named and tied to the set before the first tree is built, so
  // client code called during building meets no raw memory in the array.
  for (u32 i = 0; i < count; ++i) {
    Screen* screen = new (&screens[i]) Screen;
    screen->InitFresh();
    const char* name = header->names()[i];
    screen->SetName(name ? name : "");
    screen->m_set = set;
  }
  for (u32 i = 0; i < count; ++i) {
    SEScreen_t* record = header->screens.get()[i];
    if (record && record->magic == SE_MAGIC_SNGC) CreateScreen(&screens[i], record);
  }
  set->DoneLoadingScreens();
  return true;
}

void ScreenInstancer::CreateScreen(Screen* screen, SEScreen_t* record) {
  if (record->root) CreateObject(screen->GetManager(), screen, nullptr, record->root);
  screen->m_record = record;
  screen->InitMatrixStack();
  // Runs once the whole tree exists, because a parameter may refer to a record anywhere in it, and
  // that record's node is filled in only by creation.
  if (record->root) ProcessControls(record->root);
  screen->m_loaded = true;
}

ScreenObject* ScreenInstancer::CreateObject(ScreenMgr* manager, Screen* screen,
                                            ScreenObject* parent, SEObject_t* record) {
  ScreenClient* c = client();
  ScreenObject* node = nullptr;
  if (record->control) {
    node = c ? c->CreateInstance(manager, int(record->control->code),
                                 static_cast<ScreenParams*>(record->control->params.get()))
             : nullptr;
    // This changes the block itself: ProcessControls then skips the record, and a later load of
    // the same block makes a plain object without asking the client.
    if (!node) record->control = nullptr;  // a code the client does not know: a plain object
  }
  if (!node) node = new (SCREEN_MEM_INIT, "SS-Objects") ScreenObject;
  if (!node) return nullptr;
  node->m_record = record;
  record->node = node;
  node->m_screen = screen;
  // Groups do not count as parents: when object A holds group G and G holds object B, B's parent
  // becomes A. With nothing but groups above, the parent is null.
  while (parent && parent->GetRecord() && parent->GetRecord()->tag == SE_TAG_GROUP)
    parent = parent->GetParent();
  node->SetParent(parent);
  if (record->transform) {
    node->CreateMatrixStack();
    node->UpdateTransform();
  }
  if (node->IsControl() || node->HasEvent(SCREEN_EVENT_IDLE)) screen->SetHeadIdle(node);
  CreateElements(manager, screen, node, record->children);
  return node;
}

void ScreenInstancer::CreateElements(ScreenMgr* manager, Screen* screen, ScreenObject* object,
                                     SEElements_t* children) {
  for (u32 i = 0; children && i < children->count; ++i) {
    SEBaseElement_t* child = children->at(i);
    if (!child) continue;
    if (is_object_record(child)) {
      CreateObject(manager, screen, object, reinterpret_cast<SEObject_t*>(child));
      continue;
    }
    ScreenClient* c = client();
    ScreenNode* node = c ? c->CreateElement(manager, screen, object, child) : nullptr;
    child->node = node;
    if (node && node->NeedIdleProcessing()) screen->SetHeadIdle(node);
  }
}

void ScreenInstancer::ProcessControls(SEObject_t* record) {
  const SEControl_t* control = record->control;
  if (control && control->params)
    if (ScreenControl* node = screen_as_control(record->node)) {
      node->ProcessParams(static_cast<ScreenParams*>(control->params.get()));
      node->Init();
    }
  for_each_child_record(record, [](SEBaseElement_t* child) {
    if (is_object_record(child)) ProcessControls(reinterpret_cast<SEObject_t*>(child));
  });
}

void ScreenInstancer::DestroyObject(ScreenObject* object) {
  if (!object) return;
  // Read first, because the object is gone by the time its record's node is cleared.
  SEObject_t* record = object->GetRecord();
  destroy_children(record);
  object->Dispose();
  delete object;
  if (record) record->node = nullptr;
}

void ScreenInstancer::DestroyScreen(Screen* screen) {
  SEObject_t* root = screen->GetRootRecord();
  if (root) {
    if (ScreenObject* node = screen_as_object(root->node))
      DestroyObject(node);
    else
      destroy_children(root);
    root->node = nullptr;
  }
  // The idle list links nodes that have just been deleted, so its head must go with them.
  screen->m_idleHead = nullptr;
  screen->m_loaded = false;
}

void ScreenInstancer::CloseObject(ScreenObject* object) {
  for_each_child_record(object->GetRecord(), [](SEBaseElement_t* child) {
    ScreenNode* node = child->node;
    if (!node) return;
    if (ScreenObject* o = screen_as_object(node)) CloseObject(o);
    node->Close();
  });
}

void ScreenInstancer::CloseScreen(Screen* screen) {
  if (ScreenObject* root = screen->GetRoot()) CloseObject(root);
}

// card_seeds.cpp -- seed inputs for the card image target, written into the folder named by the
// first argument by the image maker and the card library: cards of each geometry and kind, and
// one with files spread over the directory, each with a status.

#include "platform/card/card.h"
#include "platform/os.h"

#include <string>

namespace {

alignas(32) u8 g_work[CARD_WORKAREA_SIZE];

bool make(const std::string& path, const CardProperties& props) {
  std::string why;
  return card_image_make(path.c_str(), props, true, &why) == CARD_RESULT_READY;
}

// A card whose files take entries 1, 3 and 4 (0 and 2 freed again).
bool make_with_files(const std::string& path) {
  CardProperties props;
  props.capacity = 80;
  if (!make(path, props)) return false;
  card_host_init(nullptr, nullptr);
  card_host_insert(CARD_SLOT_A, path.c_str());
  if (CARDMount(CARD_SLOT_A, g_work, nullptr) != CARD_RESULT_READY) return false;
  const struct {
    const char* name;
    u32 size;
  } files[] = {{"A", 8192}, {"RVQ", 16384}, {"B", 8192}, {"C", 16384}, {"D", 8192}};
  for (const auto& f : files) {
    CARDFileInfo fi;
    if (CARDCreate(CARD_SLOT_A, f.name, f.size, &fi) != CARD_RESULT_READY) return false;
    CARDStat st;
    if (CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st) != CARD_RESULT_READY) return false;
    st.iconAddr = 64;
    st.commentAddr = 0;
    CARDSetIconFormat(&st, 0, u16(fi.fileNo % 4));
    CARDSetIconSpeed(&st, 0, CARD_STAT_SPEED_SLOW);
    if (CARDSetStatus(CARD_SLOT_A, fi.fileNo, &st) != CARD_RESULT_READY ||
        CARDSetAttributes(CARD_SLOT_A, fi.fileNo, CARD_ATTR_PUBLIC | CARD_ATTR_NO_COPY) !=
            CARD_RESULT_READY)
      return false;
  }
  const bool ok = CARDDelete(CARD_SLOT_A, "A") == CARD_RESULT_READY &&
                  CARDDelete(CARD_SLOT_A, "B") == CARD_RESULT_READY;
  card_host_init(nullptr, nullptr);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow
  os_host_set_report(FALSE);
  const std::string dir = argv[1];
  CardProperties big, foreign, unformatted, not_a_card;
  big.sector_size = 16384;
  big.capacity = 3;
  big.entries = 2;
  foreign.encoding = CARD_ENCODE_SJIS;
  unformatted.formatted = false;
  not_a_card.not_a_card = true;
  const bool ok =
      make(dir + "/blank.card", {}) && make(dir + "/big_sectors.card", big) &&
      make(dir + "/foreign.card", foreign) && make(dir + "/unformatted.card", unformatted) &&
      make(dir + "/not_a_card.card", not_a_card) && make_with_files(dir + "/files.card");
  return ok ? 0 : 1;
}

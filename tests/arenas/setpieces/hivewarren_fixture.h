// hivewarren_fixture.h -- the insect-swarm arena over the set pieces' fixture: a background object
// with the arena's sub-objects, two fighters (records, objects far from every insect) and the
// arena's two level rows (the upper floor at 0, the lower at -10, each with its insect point).
// The fighters' bones are the test's: a bone the test has not placed is at the object's position.
#pragma once

#include <map>

#include "tests/arenas/setpieces/setpieces_fixture.h"

extern std::map<std::pair<const rvobj*, s32>, RVVECTOR> g_bones;
extern bool g_loading;  // what is_load_meter_active answers

// Insects (240), the glass case's parts, the columns (12, 13) and their pieces, the wall's hole
// (190), the lower floor's parts (40, 50, 112).
constexpr std::initializer_list<u32> kHiveWarrenIds = {
    12, 13, 40, 50, 112, 120, 121, 122, 123, 124, 125, 130, 131, 132, 133, 134, 135, 190, 240};

class HiveWarrenTest : public SetPieceTest {
 protected:
  std::initializer_list<u32> background_ids() const override { return kHiveWarrenIds; }
  void SetUp() override;
  void TearDown() override;
  void stand(s32 n, RVVECTOR at);
  // Starts the insects on the upper floor: their records, or null when the start made none.
  beetle_rec* start_upper();
  // The lower floor current (level row 1, ground -10) and the insects laid out on it.
  void go_lower();

  rvpdata_plyr* records_[2] = {};
  rvobj* fighters_[2] = {};
  bgnd_level_row* levels_ = nullptr;  // two rows, in game memory
};

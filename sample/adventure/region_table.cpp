// region_table.cpp -- the sample disc's adventure region table: the prologue region 0 and the
// sample region 1; the disc has no other region, so rows 2 to 8 name region 1. Region 0 shares
// region 1's fight bundle, mission dialog and voices.

#include "adventure/tarvel/tarvel.h"
#include "df_sample_disc.h"

namespace {

constexpr const char* REALM = "VALLEY";
constexpr const char* DIALOG = "tarvel_region_1_dialog_eng.rvb";
constexpr const char* SCRIPT_1 = "tarvel_region_1.rvb";
rv_file_table* const REGION_1 = tarvel_region_1_file_table;
rv_file_table* const FIGHTS = arena_sample_file_table;
// No region sounds of its own; the first region voice bank holds the characters' speech.
constexpr s32 VOICES = 103;

}  // namespace

const tarvel_region_row tarvel_region_data[TARVEL_REGIONS] = {
    {tarvel_region_0_file_table, FIGHTS, "tarvel_region_0.rvb", DIALOG, REALM, {-1, VOICES}},
    {REGION_1, FIGHTS, SCRIPT_1, DIALOG, REALM, {-1, VOICES}},
    {REGION_1, FIGHTS, SCRIPT_1, DIALOG, REALM, {-1, VOICES}},
    {REGION_1, FIGHTS, SCRIPT_1, DIALOG, REALM, {-1, VOICES}},
    {REGION_1, FIGHTS, SCRIPT_1, DIALOG, REALM, {-1, VOICES}},
    {REGION_1, FIGHTS, SCRIPT_1, DIALOG, REALM, {-1, VOICES}},
    {REGION_1, FIGHTS, SCRIPT_1, DIALOG, REALM, {-1, VOICES}},
    {REGION_1, FIGHTS, SCRIPT_1, DIALOG, REALM, {-1, VOICES}},
    {REGION_1, FIGHTS, SCRIPT_1, DIALOG, REALM, {-1, VOICES}},
};

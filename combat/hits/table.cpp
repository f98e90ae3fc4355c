// table.cpp -- the reaction table, the loadable reaction slots, the boss's replacements and the
// names of the reaction handlers.

#include <array>
#include <cstring>

#include "combat/hits/hits.h"

// Row by row: kind, target, power, launch kind, flags. Rows of r_ZZZZZZZ are placeholders; 230 to
// 237 take kind and target from the loadable slots.
const xfer_entry tbl_xfer_addresses[REACTION_COUNT] = {
    {XFER_SHARED_SCRIPT, 32, 0, 0, 0x001},                         // 0
    {XFER_SHARED_SCRIPT, 22, 3, 2, 0x101},                         // 1
    {XFER_SHARED_SCRIPT, 24, 3, 1, 0x301},                         // 2
    {XFER_C_HANDLER, RH_r_gut3_onbutt, 5, 2, 0x101},               // 3
    {XFER_C_HANDLER, RH_r_gut3_onfeet, 3, 2, 0x102},               // 4
    {XFER_C_HANDLER, RH_r_gut3_onfeet_hard, 5, 2, 0x101},          // 5
    {XFER_SHARED_SCRIPT, 37, 5, 2, 0x102},                         // 6
    {XFER_SHARED_SCRIPT, 30, 5, 2, 0x112},                         // 7
    {XFER_SHARED_SCRIPT, 29, 5, 2, 0x112},                         // 8
    {XFER_SHARED_SCRIPT, 27, 3, 1, 0x301},                         // 9
    {XFER_SHARED_SCRIPT, 34, 0, 1, 0x201},                         // 10
    {XFER_SHARED_SCRIPT, 36, 0, 1, 0x201},                         // 11
    {XFER_SHARED_SCRIPT, 35, 0, 1, 0x201},                         // 12
    {XFER_SHARED_SCRIPT, 23, 3, 2, 0x101},                         // 13
    {XFER_SHARED_SCRIPT, 33, 3, 1, 0x301},                         // 14
    {XFER_SHARED_SCRIPT, 26, 5, 1, 0x302},                         // 15
    {XFER_SHARED_SCRIPT, 31, 0, 0, 0x001},                         // 16
    {XFER_SHARED_SCRIPT, 25, 3, 0, 0x301},                         // 17
    {XFER_SHARED_SCRIPT, 25, 3, 1, 0x301},                         // 18
    {XFER_SHARED_SCRIPT, 28, 3, 1, 0x301},                         // 19
    {XFER_SHARED_SCRIPT, 91, 0, 2, 0x101},                         // 20
    {XFER_C_HANDLER, RH_r_chest2_stumble, 3, 2, 0x101},            // 21
    {XFER_C_HANDLER, RH_r_chest2_stumble, 3, 1, 0x301},            // 22
    {XFER_C_HANDLER, RH_r_chest2_separate, 3, 2, 0x101},           // 23
    {XFER_C_HANDLER, RH_r_chest2_stumble_shake, 3, 1, 0x301},      // 24
    {XFER_SHARED_SCRIPT, 89, 5, 0, 0x112},                         // 25
    {XFER_SHARED_SCRIPT, 88, 5, 0, 0x112},                         // 26
    {XFER_SHARED_SCRIPT, 90, 5, 0, 0x112},                         // 27
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 28
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 29
    {XFER_SHARED_SCRIPT, 1, 0, 0, 0x001},                          // 30
    {XFER_SHARED_SCRIPT, 9, 0, 0, 0x001},                          // 31
    {XFER_SHARED_SCRIPT, 2, 0, 1, 0x201},                          // 32
    {XFER_SHARED_SCRIPT, 3, 0, 1, 0x201},                          // 33
    {XFER_SHARED_SCRIPT, 5, 0, 1, 0x201},                          // 34
    {XFER_SHARED_SCRIPT, 4, 0, 1, 0x201},                          // 35
    {XFER_SHARED_SCRIPT, 8, 0, 1, 0x201},                          // 36
    {XFER_SHARED_SCRIPT, 6, 0, 1, 0x201},                          // 37
    {XFER_SHARED_SCRIPT, 7, 0, 1, 0x201},                          // 38
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 39
    {XFER_SHARED_SCRIPT, 17, 3, 0, 0x101},                         // 40
    {XFER_SHARED_SCRIPT, 16, 3, 2, 0x101},                         // 41
    {XFER_SHARED_SCRIPT, 11, 3, 1, 0x301},                         // 42
    {XFER_SHARED_SCRIPT, 14, 3, 2, 0x101},                         // 43
    {XFER_SHARED_SCRIPT, 10, 3, 2, 0x101},                         // 44
    {XFER_SHARED_SCRIPT, 10, 3, 1, 0x301},                         // 45
    {XFER_SHARED_SCRIPT, 16, 3, 1, 0x301},                         // 46
    {XFER_SHARED_SCRIPT, 14, 3, 1, 0x301},                         // 47
    {XFER_SHARED_SCRIPT, 15, 3, 2, 0x101},                         // 48
    {XFER_SHARED_SCRIPT, 13, 3, 1, 0x301},                         // 49
    {XFER_C_HANDLER, RH_r_face3_onback, 5, 2, 0x342},              // 50
    {XFER_SHARED_SCRIPT, 19, 5, 2, 0x342},                         // 51
    {XFER_SHARED_SCRIPT, 21, 5, 2, 0x342},                         // 52
    {XFER_SHARED_SCRIPT, 20, 5, 2, 0x342},                         // 53
    {XFER_SHARED_SCRIPT, 18, 5, 2, 0x301},                         // 54
    {XFER_SHARED_SCRIPT, 18, 5, 1, 0x301},                         // 55
    {XFER_SHARED_SCRIPT, 12, 5, 2, 0x301},                         // 56
    {XFER_SHARED_SCRIPT, 12, 5, 1, 0x301},                         // 57
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 58
    {XFER_SHARED_SCRIPT, 67, 4, 2, 0x112},                         // 59
    {XFER_SHARED_SCRIPT, 66, 4, 2, 0x112},                         // 60
    {XFER_SHARED_SCRIPT, 65, 4, 2, 0x112},                         // 61
    {XFER_SHARED_SCRIPT, 70, 4, 2, 0x112},                         // 62
    {XFER_SHARED_SCRIPT, 68, 4, 2, 0x112},                         // 63
    {XFER_SHARED_SCRIPT, 63, 4, 1, 0x292},                         // 64
    {XFER_SHARED_SCRIPT, 64, 4, 0, 0x292},                         // 65
    {XFER_C_HANDLER, RH_r_head3_onback, 5, 0, 0x002},              // 66
    {XFER_SHARED_SCRIPT, 73, 5, 1, 0x212},                         // 67
    {XFER_SHARED_SCRIPT, 74, 0, 0, 0x152},                         // 68
    {XFER_SHARED_SCRIPT, 77, 5, 0, 0x001},                         // 69
    {XFER_SHARED_SCRIPT, 76, 5, 2, 0x041},                         // 70
    {XFER_SHARED_SCRIPT, 72, 4, 1, 0x212},                         // 71
    {XFER_SHARED_SCRIPT, 62, 4, 1, 0x252},                         // 72
    {XFER_SHARED_SCRIPT, 69, 4, 2, 0x112},                         // 73
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 74
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 75
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 76
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 77
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 78
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 79
    {XFER_C_HANDLER, RH_r_feet3_swept_out, 0, 0, 0x042},           // 80
    {XFER_C_HANDLER, RH_r_feet3_sweptin_rev, 5, 0, 0x042},         // 81
    {XFER_C_HANDLER, RH_r_feet3_sweptout_rev, 5, 0, 0x042},        // 82
    {XFER_SHARED_SCRIPT, 40, 5, 0, 0x002},                         // 83
    {XFER_SHARED_SCRIPT, 42, 5, 2, 0x002},                         // 84
    {XFER_C_HANDLER, RH_r_feet3_swept_in, 5, 0, 0x042},            // 85
    {XFER_SHARED_SCRIPT, 41, 5, 2, 0x042},                         // 86
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 87
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 88
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 89
    {XFER_SHARED_SCRIPT, 86, 0, 1, 0x201},                         // 90
    {XFER_SHARED_SCRIPT, 87, 0, 1, 0x201},                         // 91
    {XFER_SHARED_SCRIPT, 84, 3, 1, 0x201},                         // 92
    {XFER_SHARED_SCRIPT, 79, 3, 0, 0x201},                         // 93
    {XFER_SHARED_SCRIPT, 82, 3, 1, 0x201},                         // 94
    {XFER_SHARED_SCRIPT, 78, 3, 0, 0x201},                         // 95
    {XFER_SHARED_SCRIPT, 81, 3, 1, 0x201},                         // 96
    {XFER_SHARED_SCRIPT, 85, 3, 1, 0x201},                         // 97
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 98
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 99
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 100
    {XFER_SHARED_SCRIPT, 46, 5, 2, 0x3D2},                         // 101
    {XFER_SHARED_SCRIPT, 59, 5, 2, 0x3D2},                         // 102
    {XFER_SHARED_SCRIPT, 57, 5, 2, 0x3D2},                         // 103
    {XFER_SHARED_SCRIPT, 52, 5, 1, 0x3D2},                         // 104
    {XFER_SHARED_SCRIPT, 53, 5, 1, 0x3D2},                         // 105
    {XFER_SHARED_SCRIPT, 56, 5, 0, 0x3D2},                         // 106
    {XFER_SHARED_SCRIPT, 47, 4, 2, 0x3D1},                         // 107
    {XFER_SHARED_SCRIPT, 54, 5, 0, 0x3D2},                         // 108
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 109
    {XFER_SHARED_SCRIPT, 46, 5, 2, 0x1D2},                         // 110
    {XFER_SHARED_SCRIPT, 59, 5, 2, 0x1D2},                         // 111
    {XFER_SHARED_SCRIPT, 57, 5, 2, 0x1D2},                         // 112
    {XFER_SHARED_SCRIPT, 52, 5, 1, 0x1D2},                         // 113
    {XFER_SHARED_SCRIPT, 53, 5, 1, 0x1D2},                         // 114
    {XFER_SHARED_SCRIPT, 56, 5, 0, 0x1D2},                         // 115
    {XFER_SHARED_SCRIPT, 47, 4, 2, 0x1D1},                         // 116
    {XFER_SHARED_SCRIPT, 54, 5, 0, 0x1D2},                         // 117
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 118
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 119
    {XFER_C_HANDLER, RH_r_combo_breaker, 0, 2, 0x001},             // 120
    {XFER_C_HANDLER, RH_r_combo_broken_part1, 0, 2, 0x001},        // 121
    {XFER_C_HANDLER, RH_r_combo_broken_part2, 0, 2, 0x001},        // 122
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 123
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 124
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 125
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 126
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 127
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 128
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 129
    {XFER_SHARED_SCRIPT, 50, 3, 1, 0x201},                         // 130
    {XFER_SHARED_SCRIPT, 48, 3, 1, 0x202},                         // 131
    {XFER_SHARED_SCRIPT, 49, 3, 1, 0x202},                         // 132
    {XFER_SHARED_SCRIPT, 51, 3, 1, 0x201},                         // 133
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 134
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 135
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 136
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 137
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 138
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 139
    {XFER_C_HANDLER, RH_r_feet1_stay_close, 0, 0, 0x001},          // 140
    {XFER_C_HANDLER, RH_r_feet1a, 0, 0, 0x001},                    // 141
    {XFER_SHARED_SCRIPT, 39, 0, 1, 0x201},                         // 142
    {XFER_SHARED_SCRIPT, 43, 0, 1, 0x201},                         // 143
    {XFER_SHARED_SCRIPT, 44, 3, 2, 0x002},                         // 144
    {XFER_SHARED_SCRIPT, 44, 3, 1, 0x202},                         // 145
    {XFER_SHARED_SCRIPT, 45, 3, 2, 0x002},                         // 146
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 147
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 148
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 149
    {XFER_C_HANDLER, RH_r_sidehead3_spin, 5, 2, 0x142},            // 150
    {XFER_C_HANDLER, RH_r_sidehead3_dive, 5, 2, 0x142},            // 151
    {XFER_SHARED_SCRIPT, 145, 0, 0, 0x052},                        // 152
    {XFER_C_HANDLER, RH_r_sidehead3_dive_opposite, 5, 2, 0x142},   // 153
    {XFER_SHARED_SCRIPT, 116, 3, 2, 0x005},                        // 154
    {XFER_SHARED_SCRIPT, 117, 3, 2, 0x005},                        // 155
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 156
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 157
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 158
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 159
    {XFER_C_HANDLER, RH_r_frimmel_iceball, 5, 1, 0x012},           // 160
    {XFER_C_HANDLER, RH_r_iceball_reversal, 5, 1, 0x001},          // 161
    {XFER_SHARED_SCRIPT, 115, 5, 1, 0x201},                        // 162
    {XFER_C_HANDLER, RH_r_vexmire_spear_1, 3, 1, 0x012},           // 163
    {XFER_C_HANDLER, RH_r_vexmire_spear_2, 0, 1, 0x012},           // 164
    {XFER_C_HANDLER, RH_r_throw, 0, 0, 0x00A},                     // 165
    {XFER_C_HANDLER, RH_r_esp1_A, 0, 0, 0x012},                    // 166
    {XFER_C_HANDLER, RH_r_esp1_B, 0, 0, 0x012},                    // 167
    {XFER_C_HANDLER, RH_NONE, 0, 0, 0x002},                        // 168
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 169
    {XFER_SHARED_SCRIPT, 110, 0, 0, 0x012},                        // 170
    {XFER_C_HANDLER, RH_r_piston_lo, 0, 1, 0x001},                 // 171
    {XFER_C_HANDLER, RH_r_piston_hi, 0, 1, 0x001},                 // 172
    {XFER_SHARED_SCRIPT, 109, 0, 0, 0x001},                        // 173
    {XFER_SHARED_SCRIPT, 108, 0, 0, 0x111},                        // 174
    {XFER_SHARED_SCRIPT, 107, 0, 1, 0x001},                        // 175
    {XFER_SHARED_SCRIPT, 105, 0, 1, 0x002},                        // 176
    {XFER_SHARED_SCRIPT, 104, 0, 2, 0x001},                        // 177
    {XFER_SHARED_SCRIPT, 114, 0, 1, 0x201},                        // 178
    {XFER_C_HANDLER, RH_r_summon_flames, 0, 2, 0x001},             // 179
    {XFER_SHARED_SCRIPT, 101, 3, 0, 0x012},                        // 180
    {XFER_C_HANDLER, RH_r_pallux_slam, 0, 0, 0x032},               // 181
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 182
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 183
    {XFER_SHARED_SCRIPT, 92, 0, 1, 0x001},                         // 184
    {XFER_SHARED_SCRIPT, 100, 0, 2, 0x001},                        // 185
    {XFER_C_HANDLER, RH_NONE, 0, 2, 0x012},                        // 186
    {XFER_C_HANDLER, RH_r_stomped, 0, 0, 0x002},                   // 187
    {XFER_C_HANDLER, RH_r_judo_throw1, 0, 1, 0x001},               // 188
    {XFER_SHARED_SCRIPT, 96, 0, 0, 0x001},                         // 189
    {XFER_C_HANDLER, RH_r_counter_catch_med, 0, 0, 0x001},         // 190
    {XFER_C_HANDLER, RH_r_counter_caught_abort, 0, 0, 0x001},      // 191
    {XFER_SHARED_SCRIPT, 99, 0, 1, 0x011},                         // 192
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 193
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 194
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 195
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 196
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 197
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 198
    {XFER_SHARED_SCRIPT, 93, 0, 1, 0x001},                         // 199
    {XFER_SHARED_SCRIPT, 94, 0, 0, 0x052},                         // 200
    {XFER_SHARED_SCRIPT, 95, 0, 0, 0x052},                         // 201
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 202
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 203
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 204
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 205
    {XFER_C_HANDLER, RH_r_shocker_fall, 0, 1, 0x012},              // 206
    {XFER_SHARED_SCRIPT, 113, 0, 0, 0x012},                        // 207
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 208
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 209
    {XFER_SHARED_SCRIPT, 98, 0, 0, 0x012},                         // 210
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 211
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 212
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 213
    {XFER_SHARED_SCRIPT, 112, 3, 1, 0x201},                        // 214
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 215
    {XFER_C_HANDLER, RH_r_saw_blade, 5, 0, 0x012},                 // 216
    {XFER_C_HANDLER, RH_r_post_surf_throw, 0, 0, 0x001},           // 217
    {XFER_C_HANDLER, RH_r_fan_lift, 0, 1, 0x012},                  // 218
    {XFER_C_HANDLER, RH_r_slamdown_final_hitter, 5, 0, 0x001},     // 219
    {XFER_C_HANDLER, RH_r_popup_final_hitter, 5, 0, 0x001},        // 220
    {XFER_SHARED_SCRIPT, 103, 100, 0, 0x001},                      // 221
    {XFER_SHARED_SCRIPT, 62, 1, 1, 0x212},                         // 222
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 223
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 224
    {XFER_C_HANDLER, RH_NONE, 0, 0, 0x012},                        // 225
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 226
    {XFER_C_HANDLER, RH_r_obstacle_falldown, 0, 0, 0x001},         // 227
    {XFER_SHARED_SCRIPT, 122, 0, 0, 0x002},                        // 228
    {XFER_C_HANDLER, RH_p_gw_throw_plyr_in_grinder, 0, 0, 0x001},  // 229
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 5, 0, 0x012},                   // 230
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 5, 0, 0x012},                   // 231
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 5, 0, 0x012},                   // 232
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 5, 0, 0x012},                   // 233
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 5, 0, 0x012},                   // 234
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 5, 0, 0x012},                   // 235
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 5, 0, 0x012},                   // 236
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 5, 0, 0x012},                   // 237
    {XFER_SHARED_SCRIPT, 121, 3, 1, 0x012},                        // 238
    {XFER_SHARED_SCRIPT, 60, 5, 2, 0x0D2},                         // 239
    {XFER_C_HANDLER, RH_r_enough_air_already, 5, 0, 0x012},        // 240
    {XFER_C_HANDLER, RH_r_hit_airborn1, 5, 0, 0x112},              // 241
    {XFER_C_HANDLER, RH_r_block_hit_p0, 5, 0, 0x012},              // 242
    {XFER_C_HANDLER, RH_r_block_hit_p1, 5, 0, 0x012},              // 243
    {XFER_C_HANDLER, RH_r_block_hit_p3, 5, 0, 0x012},              // 244
    {XFER_C_HANDLER, RH_r_block_hit_p5, 5, 0, 0x012},              // 245
    {XFER_C_HANDLER, RH_r_block_hit_projectile, 5, 0, 0x012},      // 246
    {XFER_SHARED_SCRIPT, 125, 3, 1, 0x012},                        // 247
    {XFER_SHARED_SCRIPT, 126, 5, 1, 0x012},                        // 248
    {XFER_SHARED_SCRIPT, 127, 5, 1, 0x002},                        // 249
    {XFER_SHARED_SCRIPT, 129, 5, 1, 0x001},                        // 250
    {XFER_SHARED_SCRIPT, 146, 5, 1, 0x002},                        // 251
    {XFER_C_HANDLER, RH_r_corner_repell, 5, 0, 0x012},             // 252
    {XFER_SHARED_SCRIPT, 128, 5, 1, 0x002},                        // 253
    {XFER_C_HANDLER, RH_r_face3_onback, 5, 2, 0x152},              // 254
    {XFER_C_HANDLER, RH_r_null, 0, 1, 0x001},                      // 255
    {XFER_SHARED_SCRIPT, 130, 0, 1, 0x012},                        // 256
    {XFER_SHARED_SCRIPT, 131, 5, 1, 0x012},                        // 257
    {XFER_SHARED_SCRIPT, 133, 0, 1, 0x012},                        // 258
    {XFER_SHARED_SCRIPT, 132, 0, 1, 0x012},                        // 259
    {XFER_SHARED_SCRIPT, 61, 5, 0, 0x052},                         // 260
    {XFER_C_HANDLER, RH_r_ysvarra_hit, 5, 2, 0x152},               // 261
    {XFER_C_HANDLER, RH_r_lightning_launch, 5, 2, 0x042},          // 262
    {XFER_SHARED_SCRIPT, 102, 0, 2, 0x001},                        // 263
    {XFER_SHARED_SCRIPT, 106, 0, 1, 0x012},                        // 264
    {XFER_C_HANDLER, RH_r_ZZZZZZZ, 0, 0, 0x001},                   // 265
    {XFER_SHARED_SCRIPT, 134, 3, 1, 0x001},                        // 266
    {XFER_SHARED_SCRIPT, 135, 3, 1, 0x001},                        // 267
    {XFER_SHARED_SCRIPT, 136, 3, 1, 0x001},                        // 268
    {XFER_SHARED_SCRIPT, 137, 3, 1, 0x101},                        // 269
    {XFER_SHARED_SCRIPT, 38, 3, 1, 0x001},                         // 270
    {XFER_C_HANDLER, RH_r_airborn_small_lift, 5, 0, 0x012},        // 271
    {XFER_SHARED_SCRIPT, 138, 3, 1, 0x001},                        // 272
    {XFER_C_HANDLER, RH_r_chest2_stumble, 3, 1, 0x110},            // 273
    {XFER_SHARED_SCRIPT, 139, 5, 1, 0x012},                        // 274
    {XFER_SHARED_SCRIPT, 140, 5, 1, 0x012},                        // 275
    {XFER_OWN_SCRIPT, 32, 5, 1, 0x002},                            // 276
    {XFER_OWN_SCRIPT, 33, 0, 1, 0x001},                            // 277
    {XFER_OWN_SCRIPT, 34, 3, 1, 0x001},                            // 278
    {XFER_OWN_SCRIPT, 36, 3, 1, 0x001},                            // 279
    {XFER_OWN_SCRIPT, 37, 0, 1, 0x001},                            // 280
    {XFER_SHARED_SCRIPT, 141, 5, 1, 0x001},                        // 281
    {XFER_ATTACKER_SCRIPT, 19, 0, 0, 0x152},                       // 282
    {XFER_ATTACKER_SCRIPT, 27, 0, 0, 0x052},                       // 283
    {XFER_ATTACKER_SCRIPT, 34, 0, 0, 0x052},                       // 284
    {XFER_ATTACKER_SCRIPT, 42, 0, 0, 0x152},                       // 285
    {XFER_ATTACKER_SCRIPT, 23, 0, 0, 0x052},                       // 286
    {XFER_ATTACKER_SCRIPT, 34, 0, 0, 0x052},                       // 287
    {XFER_ATTACKER_SCRIPT, 27, 0, 0, 0x052},                       // 288
    {XFER_ATTACKER_SCRIPT, 35, 0, 0, 0x052},                       // 289
    {XFER_ATTACKER_SCRIPT, 28, 0, 0, 0x052},                       // 290
    {XFER_ATTACKER_SCRIPT, 28, 0, 0, 0x041},                       // 291
    {XFER_ATTACKER_SCRIPT, 27, 0, 0, 0x041},                       // 292
    {XFER_ATTACKER_SCRIPT, 25, 0, 0, 0x041},                       // 293
    {XFER_ATTACKER_SCRIPT, 40, 0, 1, 0x041},                       // 294
    {XFER_ATTACKER_SCRIPT, 29, 0, 0, 0x052},                       // 295
    {XFER_ATTACKER_SCRIPT, 34, 0, 0, 0x044},                       // 296
    {XFER_ATTACKER_SCRIPT, 38, 0, 0, 0x052},                       // 297
    {XFER_ATTACKER_SCRIPT, 39, 0, 1, 0x004},                       // 298
    {XFER_ATTACKER_SCRIPT, 29, 0, 1, 0x052},                       // 299
    {XFER_ATTACKER_SCRIPT, 30, 0, 0, 0x152},                       // 300
    {XFER_ATTACKER_SCRIPT, 32, 0, 2, 0x001},                       // 301
    {XFER_OWN_SCRIPT, 35, 3, 1, 0x001},                            // 302
    {XFER_ATTACKER_SCRIPT, 6, 0, 0, 0x052},                        // 303
    {XFER_ATTACKER_SCRIPT, 27, 0, 0, 0x052},                       // 304
    {XFER_C_HANDLER, RH_r_arena_fall_transition, 0, 0, 0x002},     // 305
    {XFER_ATTACKER_SCRIPT, 18, 0, 0, 0x052},                       // 306
    {XFER_C_HANDLER, RH_r_odrevan_slam, 0, 0, 0x032},              // 307
    {XFER_SHARED_SCRIPT, 71, 4, 2, 0x112},                         // 308
    {XFER_C_HANDLER, RH_r_corner_repell_ani, 5, 0, 0x012},         // 309
    {XFER_SHARED_SCRIPT, 97, 4, 2, 0x012},                         // 310
    {XFER_C_HANDLER, RH_r_charge_launch, 0, 2, 0x152},             // 311
    {XFER_ATTACKER_SCRIPT, 27, 0, 0, 0x052},                       // 312
    {XFER_ATTACKER_SCRIPT, 57, 0, 1, 0x012},                       // 313
    {XFER_ATTACKER_SCRIPT, 22, 0, 0, 0x052},                       // 314
};

// Eight writable slots, all starting as arena script 0. Rows 230 to 237 of the const table borrow
// just kind and target from here, so the power 5, launch kind 0 and flags 0x012 written in those
// rows are not affected by the zeros in these slots. The array is global and not const, so what is
// stored in a slot stays until something overwrites it. If LOADABLE_REACTION_SLOTS grows, add
// initialisers too: an entry without one is zeroed in every field, and its kind would then be
// whichever kind has the value 0.
xfer_entry g_loadable_reaction_scripts[LOADABLE_REACTION_SLOTS] = {
    {XFER_ARENA_SCRIPT, 0, 0, 0, 0}, {XFER_ARENA_SCRIPT, 0, 0, 0, 0},
    {XFER_ARENA_SCRIPT, 0, 0, 0, 0}, {XFER_ARENA_SCRIPT, 0, 0, 0, 0},
    {XFER_ARENA_SCRIPT, 0, 0, 0, 0}, {XFER_ARENA_SCRIPT, 0, 0, 0, 0},
    {XFER_ARENA_SCRIPT, 0, 0, 0, 0}, {XFER_ARENA_SCRIPT, 0, 0, 0, 0},
};

namespace {

// The boss's own reactions: functions 32, 33, 34, 36, 37 and 35 of his script.
constexpr s32 BOSS_32 = 276, BOSS_33 = 277, BOSS_34 = 278, BOSS_36 = 279, BOSS_37 = 280,
              BOSS_35 = 302;

// Later ranges overwrite earlier ones: 239 lies in 211-253 (BOSS_34) and is named alone for
// BOSS_32, which holds.
struct boss_range {
  // Both ends are inclusive, so a single id is written with first equal to last, as in {3, 3,
  // BOSS_35}. The third value is a reaction id, that is a row of tbl_xfer_addresses, and not a
  // script function number: BOSS_35 is 302, and row 302 is the one that names function 35. first
  // must not be negative, because boss_table() uses it directly as an index.
  s32 first, last, to;
};
// The ranges are grouped by the reaction they lead to and not sorted by id, so look through the
// whole list before adding one. Apart from 239 no id is named twice, so the order matters for that
// id alone. The rows the ranges lead to are themselves covered: 274 to 307 contains 276 to 280 and
// 302, and sends them all to BOSS_33. A result must therefore not be looked up a second time: 43
// gives 276, but 276 gives 277.
constexpr boss_range kBossRanges[] = {
    {0, 2, BOSS_33},     {10, 14, BOSS_33},   {16, 20, BOSS_33},   {27, 39, BOSS_33},
    {263, 263, BOSS_33}, {270, 272, BOSS_33}, {274, 307, BOSS_33}, {3, 3, BOSS_35},
    {6, 8, BOSS_35},     {15, 15, BOSS_35},   {25, 26, BOSS_35},   {4, 5, BOSS_34},
    {9, 9, BOSS_34},     {21, 24, BOSS_34},   {160, 161, BOSS_34}, {163, 209, BOSS_34},
    {211, 253, BOSS_34}, {255, 257, BOSS_34}, {259, 259, BOSS_34}, {261, 261, BOSS_34},
    {273, 273, BOSS_34}, {308, 312, BOSS_34}, {40, 42, BOSS_36},   {45, 64, BOSS_36},
    {66, 79, BOSS_36},   {90, 99, BOSS_36},   {103, 104, BOSS_36}, {210, 210, BOSS_36},
    {254, 254, BOSS_36}, {260, 260, BOSS_36}, {43, 44, BOSS_32},   {65, 65, BOSS_32},
    {100, 102, BOSS_32}, {105, 120, BOSS_32}, {122, 139, BOSS_32}, {162, 162, BOSS_32},
    {239, 239, BOSS_32}, {262, 262, BOSS_32}, {80, 89, BOSS_37},   {140, 153, BOSS_37},
    {156, 159, BOSS_37}, {258, 258, BOSS_37}, {264, 265, BOSS_37},
};

// Expands the ranges into a flat array indexed by reaction id, so that finding a replacement is a
// single read and not a search through kBossRanges. It works in two passes: first every element is
// set to -1, then each range writes its target over the ids it spans. Being constexpr, it can run
// during compilation, which needs C++17 or later for writing to std::array elements in a constant
// expression.
constexpr std::array<s32, BIG_BOSS_TABLE_SIZE> boss_table() {
  // The braces are needed: before C++20 a constexpr function may not declare a variable without
  // initialising it. The zeros they give do not survive the next loop.
  std::array<s32, BIG_BOSS_TABLE_SIZE> t{};
  // Zero cannot stand for an id without a replacement, because 0 is a real reaction with its own
  // row in tbl_xfer_addresses. A negative number can never be a row, and reaction_id_valid() turns
  // it down. This pass has to come before the ranges are applied, or it would wipe them out. The
  // loop does the work of std::array::fill, which is constexpr only from C++20.
  for (s32& to : t) to = -1;
  // Ranges are applied in list order and write without looking at what is already there, so a
  // special case must stand after the wider range it cuts into. For {43, 44, BOSS_32} the inner
  // loop runs twice and stores 276 at 43 and at 44. A range whose first is greater than its last
  // would write nothing. The index is not checked against the array, so every last must be below
  // BIG_BOSS_TABLE_SIZE; the highest at present is 312.
  for (const boss_range& r : kBossRanges)
    for (s32 id = r.first; id <= r.last; ++id) t[id] = r.to;
  // Ids that no range names still hold -1 here. Up to 312 these are 121, 154, 155 and 266 to 269;
  // the ranges otherwise cover 0 to 312 without a gap. Someone who adds a reaction above 312 has
  // to extend the ranges as well if the boss is to have a replacement for it.
  return t;
}

// Turns one entry of the REACTION_HANDLERS list into a string literal followed by a comma, so an
// entry r_throw becomes "r_throw". The # operator takes the argument as it is spelled, without
// expanding it as a macro. The comma left after the last entry is allowed in a braced initialiser.
// The macro is undefined again straight after its one use, so the name is free for the rest of the
// file.
#define REACTION_HANDLER_NAME(name) #name,
// The position in the REACTION_HANDLERS list is the handler number, so reordering the list
// renumbers the handlers, and the RH_ constants used as targets in the reaction table must follow
// the same order. A list longer than REACTION_HANDLER_COUNT does not compile. A shorter one does,
// but leaves null pointers at the end, and reaction_handler_bind() hands these elements to strcmp,
// which must not be given null. Keep the count and the list in step.
const char* const kHandlerNames[REACTION_HANDLER_COUNT] = {
    REACTION_HANDLERS(REACTION_HANDLER_NAME)};
#undef REACTION_HANDLER_NAME

// Runs parallel to kHandlerNames: element h belongs to the handler whose name is at h. It has
// static storage, so every element is null at start-up and stays null until
// reaction_handler_bind() stores something. Being in the unnamed namespace, it is reached from
// elsewhere through the bind and entry functions below. It holds plain pointers and nothing here
// frees them, so whatever is bound must outlive its use.
rvproc_entry* handler_entries[REACTION_HANDLER_COUNT];

}  // namespace

// Read it with a reaction id as the index and take the value as the id to use for the boss, or -1
// where no range names that id. The index has to be checked by the caller, since operator[] on
// std::array does not do it. When boss_table() is evaluated as a constant, the contents are in
// place before any dynamic initialisation runs, so start-up code may read them. A const object at
// namespace scope is private to its file unless a declaration seen earlier makes it extern.
const std::array<s32, BIG_BOSS_TABLE_SIZE> big_boss_reaction_tbl = boss_table();

// Goes from a handler number to its name, the opposite direction to the search in
// reaction_handler_bind(). For a row of the reaction table the target is a handler number only
// when the kind is XFER_C_HANDLER; with a script kind the same field is a function number, and
// passing it here would give an unrelated name or null.
const char* reaction_handler_name(u32 handler) {
  // The argument is unsigned, so one comparison covers both ends: a -1 passed in arrives as
  // 4294967295 and gives null like any other number past the end. The result points to a string
  // literal, which lives as long as the program and must not be freed. Check for null before
  // printing it.
  return handler < REACTION_HANDLER_COUNT ? kHandlerNames[handler] : nullptr;
}

// Connects a handler, found by name, to the entry that reaction_handler_entry() will return for
// its number. Binding must come before that lookup, which gives null until then. The name must be
// a non-null, terminated string. It is used just for the comparison and not kept, whereas the
// entry pointer itself is stored. The result says whether the name was known, not whether the
// entry is usable: a null entry with a known name also returns true.
bool reaction_handler_bind(const char* name, rvproc_entry* entry) {
  // A plain walk through all the names, so the cost grows with the number of handlers. That suits
  // binding once at set-up better than calling it during play; code that already has the number
  // can use reaction_handler_entry(), which indexes directly.
  for (u32 h = 0; h < REACTION_HANDLER_COUNT; ++h) {
    // strcmp returns 0 on equality, so any other result moves on to the next name. The match is on
    // the whole name and is case-sensitive: "r_chest2_stumble" does not match
    // "r_chest2_stumble_shake", although one begins with the other. The name is given without the
    // RH_ prefix that the table's constants carry.
    if (std::strcmp(kHandlerNames[h], name) != 0) continue;
    // Whatever was bound before is replaced without notice, so the last call for a name wins.
    // Binding null puts the handler back to its unbound state.
    handler_entries[h] = entry;
    // The search ends at the first match. Should a name ever stand twice in the list, the later
    // position would never be bound through this function.
    return true;
  }
  // No name matched, so handler_entries is unchanged. The return value is the only sign of a
  // misspelt name: a caller that ignores it will find out later, when the entry lookup gives null.
  return false;
}

// Gives the entry bound to a handler number, without calling it. Null has two causes: the number
// is out of range, or nothing has been bound to it yet. reaction_handler_name() can tell them
// apart, since it returns a name for a number in range whether or not an entry is bound.
rvproc_entry* reaction_handler_entry(u32 handler) {
  // The range test has to come first, because reaction numbers and script function numbers are
  // also plain integers and may be larger than this array.
  return handler < REACTION_HANDLER_COUNT ? handler_entries[handler] : nullptr;
}

// Tells whether a reaction id has a row that leads somewhere, as 1 or 0. It looks at the table
// alone: a 1 does not promise that the C handler has been bound or that a script is loaded, so a
// caller about to run a handler still has to check reaction_handler_entry() for null.
s32 reaction_id_valid(s32 reaction) {
  // The id is signed, so both ends need their own test, and both must pass before the table is
  // indexed below. The -1 that big_boss_reaction_tbl holds for ids without a replacement ends here
  // and gives 0.
  if (reaction < 0 || reaction >= REACTION_COUNT) return 0;
  // This is the fixed row, also for 230 to 237, so the answer for those ids does not change with
  // what the loadable slots contain.
  const xfer_entry& row = tbl_xfer_addresses[reaction];
  // Both parts of the test are needed, because target means a handler number only for
  // XFER_C_HANDLER; a script function whose number happened to equal RH_NONE must still count as
  // valid. The conditional operator binds last, so the whole && expression chooses between 0 and
  // 1. In the present table rows 168, 186 and 225 give 0. The test looks for RH_NONE alone and
  // does not single out the r_ZZZZZZZ placeholder rows. Row 0, a shared script, gives 1.
  return row.kind == XFER_C_HANDLER && row.target == RH_NONE ? 0 : 1;
}

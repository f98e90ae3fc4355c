// section_systemart.cpp -- the system art and the permanent strings: started asynchronously at
// start-up, then loaded again blocking after the first clean-up (what is already there stays).

#include "kernel/script/rv_cmdscript.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/section/section.h"

// The system art's record, from the disc's generated file tables.
extern rv_file_info sec_sysart;

namespace {
constexpr u32 PERMANENT_STRINGS_BANK = 0x10000;  // script slot 0
const char* const PERMANENT_STRINGS = "permanent_strings_eng.rvb";
}  // namespace

void load_systemart_phase_1() {
  load_ssf(sec_sysart.table);
  load_art_section_async_language(SEC_SLOT_SYSTEM_ART, &sec_sysart);
  load_string_bank_async(PERMANENT_STRINGS_BANK, PERMANENT_STRINGS);
}

void load_systemart_phase_2() {
  load_ssf(sec_sysart.table);
  load_art_section_language(SEC_SLOT_SYSTEM_ART, &sec_sysart);
  load_string_bank(PERMANENT_STRINGS_BANK, PERMANENT_STRINGS);
}

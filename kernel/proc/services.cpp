// services.cpp -- the program's list of service tables, the stop on a null entry, the report of
// null entries and the guard that tests restore the tables with.

#include "kernel/proc/services.h"

#include <algorithm>
#include <cstring>

#include "platform/os.h"

namespace {
// Linked by the registrations' constructors, which run before main in any order: the head is
// constant-initialised, so it is null before the first of them.
constinit const service_table_registration* registered_tables = nullptr;
}  // namespace

service_table_registration::service_table_registration(const char* name, const char* module,
                                                       const char* header, void* table, size_t size,
                                                       std::span<const service_row> (*rows)())
    : name(name),
      module(module),
      header(header),
      table(table),
      size(size),
      rows(rows),
      next(registered_tables) {
  registered_tables = this;
}

void service_not_built(const char* entry, const char* needed_by, const char* file, int line) {
  if (needed_by) OSPanic(file, line, "%s is not built yet (needed by %s)", entry, needed_by);
  OSPanic(file, line, "%s is not built yet", entry);
}

std::vector<const service_table_registration*> service_tables() {
  std::vector<const service_table_registration*> tables;
  for (const service_table_registration* t = registered_tables; t; t = t->next) tables.push_back(t);
  std::sort(tables.begin(), tables.end(), [](const auto* a, const auto* b) {
    const int by_module = std::strcmp(a->module, b->module);
    return by_module != 0 ? by_module < 0 : std::strcmp(a->name, b->name) < 0;
  });
  return tables;
}

bool service_entry_is_null(const service_table_registration& table, const service_row& row) {
  // Every entry is one pointer, and a null pointer is all zero bits on this host.
  static constexpr std::byte zero[sizeof(void*)] = {};
  return std::memcmp(static_cast<const std::byte*>(table.table) + row.offset, zero, sizeof zero) ==
         0;
}

std::vector<service_gap> services_report() {
  std::vector<service_gap> gaps;
  for (const service_table_registration* t : service_tables())
    for (const service_row& row : t->rows())
      if (service_entry_is_null(*t, row)) gaps.push_back({t->name, row.entry, row.provider});
  return gaps;
}

void services_print_report() {
  const std::vector<service_gap> gaps = services_report();
  OSReport("services: %zu entries are null until their providers fill them\n", gaps.size());
  for (const service_gap& g : gaps)
    OSReport("  %s.%s: null until %s fills it\n", g.table, g.entry, g.provider);
}

service_guard::service_guard() {
  for (const service_table_registration* t = registered_tables; t; t = t->next) {
    const auto* bytes = static_cast<const std::byte*>(t->table);
    saved_.push_back({t, std::vector<std::byte>(bytes, bytes + t->size)});
  }
}

service_guard::~service_guard() {
  for (const saved_table& s : saved_) std::memcpy(s.table->table, s.bytes.data(), s.table->size);
}

// services.h -- the upward service tables: the calls a module makes into modules built above it
// (or not built yet), declared once as rows, filled at start-up by the providers' install
// functions, called through SERVICE, and listed by services_report while entries are still null.
// docs/services.md says how to add a table or an entry and who fills each one.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/types.h"

// ---- Declaring a table ------------------------------------------------------------------------
// The module that makes the calls declares its table in its public header, one row per entry:
//
//   #define RENDER_SERVICES(X)  (each row but the last ends in a backslash)
//     X(sky_object, rvobj*(), fight, DEFAULT(nullptr), "the arena's sky object")
//     X(UpdateShadow, void(rvobj* fighter, rvhdr* record, rvobj* caster), scene_shadow, SKIP,
//       "draws a fighter's shadow")
//   SERVICE_TABLE(render_services, RENDER_SERVICES);
//
// and defines it in one of its sources: SERVICE_TABLE_DEFINE(render_services, RENDER_SERVICES,
// scene_render). A row is X(entry, type, provider, if null, what it is):
//   type      a function type: the entry points at such a function; or an object type: the entry
//             is the address of the provider's variable, read through SERVICE
//   provider  the module whose <module>_install() fills the entry (the subsystem's folder for one
//             not built yet; `fight` for the game's own wiring in fight/services.cpp)
//   if null   SKIP: a call does nothing (functions that return nothing);
//             DEFAULT(x): a call returns x and a read gives x, or, when x names a function of the
//             entry's own type, that function is called instead;
//             STOP: the program stops with "<table>.<entry> is not built yet", naming the
//             caller's file and line
// The table is `struct <module>_services` and its one instance has the same name.

// What a row's if-null column becomes (the macros below paste SERVICE_NULL_ before it). A default
// is carried by a lambda that gives it, whose type the fallbacks below are made from.
namespace service_null {
struct skip {};
struct stop {};
template <class Give>
struct fallback {};
template <class Give>
constexpr fallback<Give> fallback_of(Give) {
  return {};
}
}  // namespace service_null
#define SERVICE_NULL_SKIP \
  ::service_null::skip {}
#define SERVICE_NULL_STOP \
  ::service_null::stop {}
#define SERVICE_NULL_DEFAULT(x) ::service_null::fallback_of([] { return x; })

// The type of an entry of type T: a function pointer, or the address of a constant.
template <class T>
using service_entry_t = std::conditional_t<std::is_function_v<T>, T*, const T*>;

namespace service_detail {
template <class F>
struct fn;
template <class R, class... A>
struct fn<R(A...)> {
  using result = R;
  static void skip(A...) {}
  template <class Give>
  static R value(A...) {
    return Give{}();
  }
};
template <class T, class Give>
struct object {
  static constexpr std::remove_cv_t<T> value = Give{}();
};
}  // namespace service_detail

// What stands in for a null entry of type T: a function or a constant, or null for STOP.
template <class T>
constexpr service_entry_t<T> service_if_null(service_null::stop) {
  return nullptr;
}
template <class T>
constexpr service_entry_t<T> service_if_null(service_null::skip) {
  static_assert(std::is_function_v<T>, "SKIP is for entries that call a function");
  static_assert(std::is_void_v<typename service_detail::fn<T>::result>,
                "SKIP is for functions that return nothing: give the others DEFAULT(x) or STOP");
  return &service_detail::fn<T>::skip;
}
template <class T, class Give>
constexpr service_entry_t<T> service_if_null(service_null::fallback<Give>) {
  if constexpr (!std::is_function_v<T>)
    return &service_detail::object<T, Give>::value;
  else if constexpr (std::is_same_v<decltype(Give{}()), T*>)
    return Give{}();  // a function of the entry's own type
  else
    return &service_detail::fn<T>::template value<Give>;
}

// One row as the report and the documentation read it.
struct service_row {
  const char* entry;
  const char* type;
  const char* provider;
  const char* if_null;  // "SKIP", "DEFAULT(x)" or "STOP"
  const char* text;
  size_t offset;  // of the entry in the table
};

#define SERVICE_TABLE_MEMBER(entry, type, provider, if_null, text) \
  ::service_entry_t<type> entry = nullptr;                         \
  static constexpr ::service_entry_t<type> entry##_if_null =       \
      ::service_if_null<type>(SERVICE_NULL_##if_null);
#define SERVICE_TABLE_ROW(entry, type, provider, if_null, text) \
  {#entry, #type, #provider, #if_null, text, offsetof(self, entry)},

// The table's struct and the declaration of its instance, in the declaring module's header.
#define SERVICE_TABLE(name, ROWS)                   \
  struct name {                                     \
    ROWS(SERVICE_TABLE_MEMBER)                      \
    static std::span<const ::service_row> rows();   \
    static constexpr const char* header = __FILE__; \
  };                                                \
  extern struct name name

// The instance, its rows and its place in the report, in one source of the declaring module.
#define SERVICE_TABLE_DEFINE(name, ROWS, module)                                              \
  struct name name;                                                                           \
  std::span<const ::service_row> name::rows() {                                               \
    using self = name;                                                                        \
    static constexpr ::service_row table[] = {ROWS(SERVICE_TABLE_ROW)};                       \
    return table;                                                                             \
  }                                                                                           \
  static const ::service_table_registration name##_registration(#name, #module, name::header, \
                                                                &name, sizeof(name), &name::rows)

// ---- Calling an entry ---------------------------------------------------------------------------
// SERVICE(table, entry) is the entry's function, ready to call (`SERVICE(render_services,
// UpdateShadow)(fighter, record, caster)`), or, for an object entry, the value it points at.
// A null entry gives what its row says; STOP stops the program at the caller's line.
// SERVICE_FOR(table, entry, needed_by) adds who needs it to the stop's message ("... is not built
// yet (needed by _blend_to_ani)"), where the caller's line alone would not say it.
#define SERVICE(table, entry) SERVICE_FOR(table, entry, nullptr)
#define SERVICE_FOR(table, entry, needed_by)                                                 \
  ::service_get(table.entry, decltype(table)::entry##_if_null, #table "." #entry, needed_by, \
                __FILE__, __LINE__)

// Stops the program: `entry` ("table.entry") is null and its row says STOP; file and line are the
// caller's (the macros pass them: the clang of the fuzz build has no std::source_location).
[[noreturn]] void service_not_built(const char* entry, const char* needed_by, const char* file,
                                    int line);

// The entry, or its row's stand-in when it is null: a function pointer to call, or, for an object
// entry, the value it points at.
template <class P>
inline decltype(auto) service_get(P entry, P if_null, const char* name, const char* needed_by,
                                  const char* file, int line) {
  if (!entry) [[unlikely]] {
    if (!if_null) service_not_built(name, needed_by, file, line);
    entry = if_null;
  }
  if constexpr (std::is_function_v<std::remove_pointer_t<P>>)
    return entry;
  else
    return *entry;
}

// ---- The tables of the program --------------------------------------------------------------

// Each table's entry in the program's list, made by SERVICE_TABLE_DEFINE.
struct service_table_registration {
  service_table_registration(const char* name, const char* module, const char* header, void* table,
                             size_t size, std::span<const service_row> (*rows)());
  const char* name;    // "render_services"
  const char* module;  // the module that declares it, "scene_render"
  const char* header;  // the header that declares it, as the compiler found it
  void* table;
  size_t size;
  std::span<const service_row> (*rows)();
  const service_table_registration* next;
};

// Every table the program links, by declaring module, then by name.
std::vector<const service_table_registration*> service_tables();
// Whether the row's entry of the table is null.
bool service_entry_is_null(const service_table_registration& table, const service_row& row);

// An entry still null: "render_services", "sky_object", "fight".
struct service_gap {
  const char* table;
  const char* entry;
  const char* provider;
};
// Every entry that is still null, in the order of service_tables and their rows.
std::vector<service_gap> services_report();
// Prints the report to the OS report, one line per entry ("render_services.sky_object: null
// until fight fills it"), after a line that counts them.
void services_print_report();

// Saves every table (those registered so far) when made and puts them back when destroyed. Tests
// and benchmarks that replace entries hold one, so that no replaced entry outlives them, even
// after a failed assertion.
class service_guard {
 public:
  service_guard();
  ~service_guard();
  service_guard(const service_guard&) = delete;
  service_guard& operator=(const service_guard&) = delete;

 private:
  struct saved_table {
    const service_table_registration* table;
    std::vector<std::byte> bytes;
  };
  std::vector<saved_table> saved_;
};

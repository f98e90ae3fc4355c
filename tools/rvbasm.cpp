// rvbasm.cpp -- the script assembler: parses the text form line by line, resolves names in a
// second pass and lays the ".rvb" image out part by part, big-endian.

#include "tools/rvbasm.h"

#include "tools/bundle.h"
#include "tools/quoted.h"

#include "kernel/scriptdef/script_command_names.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

// An operand as written, kept until every name is known.
struct operand {
  // kind has no default. parse_operand sets it on each path that returns true, and code that
  // builds an operand by hand must set it too.
  enum kind_t { NUMBER, STRING, FUNCTION, TABLE, COMMAND, MOVE, NAME, REGISTER, VARIABLE } kind;
  u32 value = 0;      // NUMBER (bits), REGISTER, VARIABLE
  bool real = false;  // NUMBER written as a float
  std::string text;   // STRING contents, or the name of FUNCTION, TABLE, COMMAND, MOVE, NAME
};

// What a built-in operand position accepts.
enum slot_kind : u8 { S_REG, S_VAR, S_VALUE, S_LABEL, S_TABLE, S_FUNCTION };

// How the assembler resolves an operand of each letter of the built-ins' description.
slot_kind slot_of(char letter) {
  // A letter without a case of its own resolves as a plain value, which refuses registers and
  // frame words.
  switch (letter) {
    case 'R': return S_REG;
    case 'V': return S_VAR;
    case 'L': return S_LABEL;
    case 'T': return S_TABLE;
    case 'F': return S_FUNCTION;
    default: return S_VALUE;
  }
}

// A mnemonic: a built-in with its operands written in order; the arithmetic and comparisons
// fix their operation (the 'O' operand) by mnemonic.
struct mnemonic {
  const char* name;
  script_builtin op;
  s32 sub;  // the fixed operation, or -1
};

// The signed, unsigned and float forms of an operation share its number and differ in the built-in
// alone: add, addu and fadd all fix 0, while gt, gtu and fgt all fix 16.
constexpr script_builtin IADD = script_builtin_combine_int_int,
                         UADD = script_builtin_combine_uint_uint,
                         FADD = script_builtin_combine_float_float,
                         ICMP = script_builtin_compare_int_int,
                         UCMP = script_builtin_compare_uint_uint,
                         FCMP = script_builtin_compare_float_float;

// A row's fixed operation must be 0 or more exactly when its built-in has one 'O' operand, because
// parse_instruction derives the number of written operands from it. Names must be unique, as the
// first match wins, and a name added here hides a command or built-in of the same name.
constexpr mnemonic MNEMONICS[] = {
    {"feed", script_builtin_copy_register_to_instruction, -1},
    {"ld", script_builtin_copy_constant_to_register, -1},
    {"mov", script_builtin_copy_register_to_register, -1},
    {"ldv", script_builtin_copy_variable_to_register, -1},
    {"stv", script_builtin_copy_register_to_variable, -1},
    {"setv", script_builtin_copy_constant_to_variable, -1},
    {"ldcol", script_builtin_copy_column_to_register, -1},
    {"lea", script_builtin_copy_column_address_to_register, -1},
    {"stm", script_builtin_copy_register_to_address, -1},
    {"add", IADD, 0},
    {"sub", IADD, 1},
    {"mul", IADD, 2},
    {"div", IADD, 3},
    {"rem", IADD, 4},
    {"and", IADD, 5},
    {"or", IADD, 6},
    {"shl", IADD, 7},
    {"sar", IADD, 8},
    {"addu", UADD, 0},
    {"subu", UADD, 1},
    {"mulu", UADD, 2},
    {"divu", UADD, 3},
    {"remu", UADD, 4},
    {"andu", UADD, 5},
    {"oru", UADD, 6},
    {"shlu", UADD, 7},
    {"shr", UADD, 8},
    {"fadd", FADD, 0},
    {"fsub", FADD, 1},
    {"fmul", FADD, 2},
    {"fdiv", FADD, 3},
    {"land", ICMP, 12},
    {"lor", ICMP, 13},
    {"ne", ICMP, 14},
    {"eq", ICMP, 15},
    {"gt", ICMP, 16},
    {"ge", ICMP, 17},
    {"lt", ICMP, 18},
    {"le", ICMP, 19},
    {"landu", UCMP, 12},
    {"loru", UCMP, 13},
    {"neu", UCMP, 14},
    {"equ", UCMP, 15},
    {"gtu", UCMP, 16},
    {"geu", UCMP, 17},
    {"ltu", UCMP, 18},
    {"leu", UCMP, 19},
    {"fne", FCMP, 14},
    {"feq", FCMP, 15},
    {"fgt", FCMP, 16},
    {"fge", FCMP, 17},
    {"flt", FCMP, 18},
    {"fle", FCMP, 19},
    {"bz", script_builtin_conditional_branch, -1},
    {"jmp", script_builtin_unconditional_branch, -1},
    {"ldtab", script_builtin_load_table_address, -1},
    {"getbits", script_builtin_get_bit_field, -1},
    {"setbits", script_builtin_set_bit_field, -1},
};

// The pointer leads into the constant table, so it stays valid; null means that the name is no
// mnemonic and parse_instruction goes on to its other forms.
const mnemonic* find_mnemonic(const std::string& name) {
  for (const mnemonic& m : MNEMONICS)
    if (name == m.name) return &m;
  return nullptr;
}

struct instruction {
  int line;
  u32 word;                      // command word (command number or built-in word)
  int builtin = -1;              // built-in operation, or -1 for a command
  std::vector<operand> args;     // argument words as written
  // Runs parallel to args: emit_function reads both with the same index, so whoever adds an
  // argument must add its slot.
  std::vector<slot_kind> slots;  // per argument: how to resolve it
  // Serves as a flag: parse_instruction sets it to 1 for feed, and emit_function then adjusts the
  // second argument.
  int feed_next = 0;             // feed: the argument index given, to be turned into a2
};

struct function_def {
  std::string name;
  int line;
  std::string data_table;  // empty: none
  std::vector<instruction> code;
  // A label stores the index that the next instruction will get, so one written after the last
  // instruction equals code.size() and leads to the end marker.
  std::map<std::string, size_t> labels;  // label -> instruction index (size() = end marker)
};

struct table_def {
  std::string name;
  int line;
  bool import = false;
  bool strings = false;
  // One type per column. parse_row lets in only rows of exactly this many operands, and cell and
  // emit index the rows by it without a further check.
  std::vector<u8> types;
  std::vector<std::vector<operand>> rows;
  // The source line of each entry of rows, needed because cells are checked in emit, long after
  // the line was read.
  std::vector<int> row_lines;
};

// Turns one source into one image. parse collects functions and tables with their names
// unresolved, so a name may be used before its definition; emit then numbers them, fills the pools
// and writes the parts. The pools and lists build up in the object and are never reset, so an
// object serves a single run.
class assembler {
 public:
  assembler(const std::string& filename) : file_(filename) {}

  bool run(const std::string& source, std::vector<u8>* out, std::string* errors) {
    parse(source);
    // Resolving starts only once the text parses without a fault, so an unknown name is not
    // reported until the syntax faults are gone.
    if (errors_.empty()) emit(out);
    *errors = errors_;
    // emit can find faults of its own; the caller then gets an empty image together with the
    // messages.
    if (!errors_.empty()) out->clear();
    return errors_.empty();
  }

 private:
  // Messages quote the source's tokens; bytes that are not printable are escaped.
  void error(int line, const std::string& message) {
    errors_ +=
        tool_printable(file_) + ":" + std::to_string(line) + ": " + tool_printable(message) + "\n";
  }

  // ---- Lexing ----------------------------------------------------------------------------

  // Removes a comment (';' or "//" outside a string) and surrounding blanks.
  static std::string strip(const std::string& raw) {
    std::string s;
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (quoted) {
        s += c;
        // A backslash takes the next character along, so an escaped quote does not end the string
        // and a later ; inside it is still text.
        if (c == '\\' && i + 1 < raw.size())
          s += raw[++i];
        else if (c == '"')
          quoted = false;
        continue;
      }
      // A single / is kept; only two in a row start a comment. For example \"a;b\" ; note becomes
      // \"a;b\" because the first semicolon is inside the string.
      if (c == ';' || (c == '/' && i + 1 < raw.size() && raw[i + 1] == '/')) break;
      if (c == '"') quoted = true;
      s += c;
    }
    // The carriage return counts as a blank here, so lines ending in CR LF read the same as lines
    // ending in LF.
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  }

  // Splits "head rest" at the first blank.
  static void split_head(const std::string& s, std::string* head, std::string* rest) {
    // Without a blank, sp is npos: the whole text becomes the head and the rest is empty.
    // Otherwise the rest starts at its first character that is not a blank, so row 1, 2 gives row
    // and 1, 2.
    size_t sp = s.find_first_of(" \t");
    *head = s.substr(0, sp);
    size_t b = sp == std::string::npos ? std::string::npos : s.find_first_not_of(" \t", sp);
    *rest = b == std::string::npos ? std::string() : s.substr(b);
  }

  // Splits operands at commas outside strings.
  bool split_operands(int line, const std::string& s, std::vector<std::string>* out) {
    out->clear();
    // No text means no operands, which is valid for a command without arguments; it must not reach
    // the loop's end, where it would count as one empty operand.
    if (s.empty()) return true;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (quoted) {
        cur += c;
        // The same escape rule as in strip: an escaped quote does not close the string, so commas
        // after it still belong to the string.
        if (c == '\\' && i + 1 < s.size())
          cur += s[++i];
        else if (c == '"')
          quoted = false;
      } else if (c == ',') {
        out->push_back(trim(cur));
        cur.clear();
      } else {
        if (c == '"') quoted = true;
        cur += c;
      }
    }
    if (quoted) {
      error(line, "a string is not closed");
      return false;
    }
    // The last operand has no comma after it and is added here. A trailing comma therefore leaves
    // an empty last operand, which the check below reports.
    out->push_back(trim(cur));
    for (const std::string& o : *out)
      if (o.empty()) {
        error(line, "an operand is missing between commas");
        return false;
      }
    return true;
  }

  static std::string trim(const std::string& s) {
    // A text of blanks alone becomes empty, which is how split_operands notices a missing operand.
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  }

  static bool is_identifier(const std::string& s) {
    // The cast to u8 matters: isalpha and isalnum are undefined for negative values, which a plain
    // char can hold for bytes above 0x7F. A dot or digit is allowed after the first character
    // only.
    if (s.empty() || !(std::isalpha(u8(s[0])) || s[0] == '_')) return false;
    for (char c : s)
      if (!(std::isalnum(u8(c)) || c == '_' || c == '.')) return false;
    return true;
  }

  bool parse_string(int line, const std::string& t, std::string* out) {
    out->clear();
    // t still has its quotes, so the contents run from index 1 to size() - 2.
    for (size_t i = 1; i + 1 < t.size(); ++i) {
      char c = t[i];
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (++i + 1 > t.size() - 1) break;
      switch (t[i]) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case 'x': {
          // Both digits must lie before the closing quote at size() - 1. In \"\x41\" the size is 6
          // and i is 2 at the x, so the digits at 3 and 4 just fit and give the letter A.
          if (i + 2 > t.size() - 2 || !std::isxdigit(u8(t[i + 1])) ||
              !std::isxdigit(u8(t[i + 2]))) {
            error(line, "\\x needs two hexadecimal digits");
            return false;
          }
          *out += char(std::strtoul(t.substr(i + 1, 2).c_str(), nullptr, 16));
          i += 2;
          break;
        }
        default: error(line, std::string("unknown escape \\") + t[i]); return false;
      }
    }
    // Strings are stored with a zero byte as terminator, so a zero inside, for example from \x00,
    // would cut the string short.
    if (out->find('\0') != std::string::npos) {
      error(line, "a string may not hold a NUL character");
      return false;
    }
    return true;
  }

  // The result is the raw 32 bits of the number, whether it was written as an integer or as a
  // float. *real is only ever set, never cleared, so the caller must start it as false.
  bool parse_number(const std::string& t, u32* out, bool* real = nullptr) {
    if (t.empty()) return false;
    const char* s = t.c_str();
    char* end = nullptr;
    // Hexadecimal is excluded because its digits may include e: 0x1E is the integer 30, not a
    // float.
    bool is_float = t.find_first_of(".eE") != std::string::npos && t.rfind("0x", 0) != 0 &&
                    t.rfind("-0x", 0) != 0;
    // The strto functions set errno on a range fault but do not clear it on success, so an older
    // value would look like a fault here.
    errno = 0;
    if (is_float) {
      std::string body = t;
      // An f suffix is accepted on a number that already looks like a float: 1.5f reads as 1.5,
      // but 1f goes the integer way and is refused.
      if (body.back() == 'f') body.pop_back();
      float f = std::strtof(body.c_str(), &end);
      if (*end || errno) return false;
      // Copies the bits without converting them: 1.0 becomes 0x3F800000.
      std::memcpy(out, &f, 4);
      if (real) *real = true;
      return true;
    }
    // Negative numbers go down to -2147483648 and others up to 0xFFFFFFFF, so both signed and
    // unsigned words can be written: -1 and 0xFFFFFFFF give the same bits. Base 0 reads 0x10 as 16
    // and 010 as 8.
    if (t[0] == '-') {
      long long v = std::strtoll(s, &end, 0);
      if (*end || errno || v < INT32_MIN) return false;
      *out = u32(s32(v));
      return true;
    }
    unsigned long long v = std::strtoull(s, &end, 0);
    if (*end || errno || v > 0xFFFFFFFFull) return false;
    *out = u32(v);
    return true;
  }

  bool parse_operand(int line, const std::string& t, operand* op) {
    // t must not be empty, since its first character is read at once; split_operands has already
    // refused empty operands.
    if (t[0] == '"') {
      if (t.size() < 2 || t.back() != '"') {
        error(line, "bad string " + t);
        return false;
      }
      op->kind = operand::STRING;
      return parse_string(line, t, &op->text);
    }
    // Leaves op untouched unless the prefix matches, so the prefixes can be tried one after
    // another.
    auto prefixed = [&](const char* prefix, operand::kind_t kind) {
      size_t n = std::strlen(prefix);
      if (t.compare(0, n, prefix) != 0) return false;
      op->kind = kind;
      op->text = t.substr(n);
      return true;
    };
    if (prefixed("fn:", operand::FUNCTION) || prefixed("tab:", operand::TABLE) ||
        prefixed("cmd:", operand::COMMAND) || prefixed("move:", operand::MOVE)) {
      if (op->text.empty()) {
        error(line, "a name is missing after " + t);
        return false;
      }
      return true;
    }
    // This test comes before the one for names, so r3 or v7 is never a name: a label called r3
    // could not be reached by a branch. The register's range is checked later, in emit_function,
    // where the operand's position is known.
    if ((t[0] == 'r' || t[0] == 'v') && t.size() > 1 &&
        t.find_first_not_of("0123456789", 1) == std::string::npos) {
      op->kind = t[0] == 'r' ? operand::REGISTER : operand::VARIABLE;
      op->value = u32(std::strtoul(t.c_str() + 1, nullptr, 10));
      return true;
    }
    if (std::isdigit(u8(t[0])) || t[0] == '-' || t[0] == '+' || t[0] == '.') {
      op->kind = operand::NUMBER;
      if (!parse_number(t[0] == '+' ? t.substr(1) : t, &op->value, &op->real)) {
        error(line, "bad number " + t);
        return false;
      }
      return true;
    }
    if (is_identifier(t)) {
      op->kind = operand::NAME;
      op->text = t;
      return true;
    }
    error(line, "cannot read operand " + t);
    return false;
  }

  // ---- Parsing ---------------------------------------------------------------------------

  void parse(const std::string& source) {
    std::istringstream in(source);
    std::string raw;
    int line = 0;
    // At most one of fn and tab is set. They point to the last element of functions_ or tables_,
    // which could move if the vector grew; new elements are added only while both are null, so the
    // pointers hold until end.
    function_def* fn = nullptr;
    table_def* tab = nullptr;
    while (std::getline(in, raw)) {
      ++line;
      std::string s = strip(raw);
      if (s.empty()) continue;
      std::string head, rest;
      split_head(s, &head, &rest);
      // Tested before rows and instructions, so that end closes any block; a strings table that
      // needs this word writes it in quotes.
      if (head == "end") {
        if (!fn && !tab) error(line, "end without a function or table");
        fn = nullptr;
        tab = nullptr;
        continue;
      }
      if (tab) {
        parse_row(line, s, head, rest, tab);
        continue;
      }
      if (fn) {
        parse_instruction(line, s, head, rest, fn);
        continue;
      }
      if (head == "function")
        fn = begin_function(line, rest);
      else if (head == "table" || head == "strings")
        tab = begin_table(line, head == "strings", rest);
      else if (head == "import")
        add_import(line, rest);
      else if (head == "main")
        set_main(line, rest);
      else
        error(line, "expected function, table, strings, import or main, not " + head);
    }
    if (fn) error(fn->line, "function " + fn->name + " has no end");
    if (tab) error(tab->line, "table " + tab->name + " has no end");
  }

  bool new_table_name(int line, const std::string& name) {
    if (!is_identifier(name)) {
      error(line, "bad table name '" + name + "'");
      return false;
    }
    // Only tables are compared: a function may have the same name as a table. A bare name used as
    // a value then means the function, and tab: reaches the table.
    for (const table_def& t : tables_)
      if (t.name == name) {
        error(line, "table " + name + " is already defined at line " + std::to_string(t.line));
        return false;
      }
    return true;
  }

  void add_import(int line, const std::string& rest) {
    // The whole rest of the line is the name, so a second word makes it fail the identifier test
    // because of the blank.
    if (!new_table_name(line, rest)) return;
    table_def t;
    t.name = rest;
    t.line = line;
    // An import has no columns or rows but takes a place in tables_, and so a table number, like
    // any other table.
    t.import = true;
    tables_.push_back(t);
  }

  // `main NAME`: the table that header word 5 names, for scripts whose main table holds data
  // rows rather than strings (an arena's data row).
  void set_main(int line, const std::string& rest) {
    // begin_table makes the matching check, so the clash is found whichever of the two lines comes
    // first.
    if (!main_table_.empty() || has_strings_)
      error(line, "a script has one main table: a strings table or one main line");
    // Kept as a name and resolved in emit, so the main line may stand before the table it names.
    main_table_ = rest;
    main_line_ = line;
  }

  // Returns a table even after a fault, so that the lines up to end are still read as rows and do
  // not each cause a further message at the top level.
  table_def* begin_table(int line, bool strings, const std::string& rest) {
    std::string name, types;
    split_head(rest, &name, &types);
    table_def t;
    t.name = name;
    t.line = line;
    t.strings = strings;
    if (strings) {
      if (!types.empty()) error(line, "a strings table has one string column; no types are given");
      if (has_strings_) error(line, "only one strings table may be given");
      if (!main_table_.empty())
        error(line, "a script has one main table: a strings table or one main line");
      has_strings_ = true;
      // The single column is fixed here, so rows of a strings table pass through the same count
      // and type checks as other rows.
      t.types = {CMO_COLUMN_STRING};
    } else {
      std::istringstream ts(types);
      std::string type;
      while (ts >> type) {
        if (type == "word")
          t.types.push_back(CMO_COLUMN_WORD);
        else if (type == "int")
          t.types.push_back(CMO_COLUMN_INT);
        else if (type == "float")
          t.types.push_back(CMO_COLUMN_FLOAT);
        else if (type == "string")
          t.types.push_back(CMO_COLUMN_STRING);
        else if (type == "command")
          t.types.push_back(CMO_COLUMN_FUNCTION);
        else if (type == "table")
          t.types.push_back(CMO_COLUMN_TABLE);
        else if (type == "move")
          t.types.push_back(CMO_COLUMN_MOVE);
        else if (type.rfind("type:", 0) == 0) {
          u32 v;
          // A type is stored as one byte in the column format, so a number above 255 cannot be
          // written.
          if (!parse_number(type.substr(5), &v) || v > 255)
            error(line, "bad column type " + type);
          else
            t.types.push_back(u8(v));
        } else {
          error(line, "unknown column type " + type);
        }
      }
      if (t.types.size() > 255) error(line, "a table has at most 255 columns");
    }
    // The check runs before the table joins tables_, or it would find itself. A bad or repeated
    // name is emptied, so that later lookups and messages refer to the first table of that name.
    if (!new_table_name(line, name)) t.name = "";
    tables_.push_back(t);
    return &tables_.back();
  }

  void parse_row(int line, const std::string& s, const std::string& head, const std::string& rest,
                 table_def* t) {
    std::string body;
    // Only a strings table may leave out the word row: there both \"text\" and row \"text\" add a
    // row.
    if (head == "row")
      body = rest;
    else if (t->strings)
      body = s;
    else {
      error(line, "expected row or end in table " + t->name);
      return;
    }
    std::vector<std::string> items;
    if (!split_operands(line, body, &items)) return;
    // A row of the wrong length is dropped with a message, which keeps rows rectangular for emit's
    // loop over the columns.
    if (items.size() != t->types.size()) {
      error(line, "the row has " + std::to_string(items.size()) + " values; table " + t->name +
                      " has " + std::to_string(t->types.size()) + " columns");
      return;
    }
    std::vector<operand> row;
    for (const std::string& item : items) {
      operand op;
      if (!parse_operand(line, item, &op)) return;
      row.push_back(op);
    }
    t->rows.push_back(row);
    t->row_lines.push_back(line);
  }

  // Like begin_table, this adds a function even after a fault, so that its body is read as
  // instructions. The search for a duplicate must come before push_back, or the function would
  // match itself.
  function_def* begin_function(int line, const std::string& rest) {
    std::string name, attr;
    split_head(rest, &name, &attr);
    function_def f;
    f.name = name;
    f.line = line;
    if (!is_identifier(name)) error(line, "bad function name '" + name + "'");
    for (const function_def& g : functions_)
      if (g.name == name)
        error(line, "function " + name + " is already defined at line " + std::to_string(g.line));
    if (!attr.empty()) {
      std::string key, value;
      split_head(attr, &key, &value);
      if (key != "data" || value.empty())
        error(line, "expected 'data <table>' after the function name");
      // Only the name is kept; emit looks it up, so the data table may be defined further down.
      f.data_table = value;
    }
    functions_.push_back(f);
    return &functions_.back();
  }

  void parse_instruction(int line, const std::string& s, const std::string& head,
                         const std::string& rest, function_def* fn) {
    // A label stands alone on its line: head equals s only when there is no blank in it. It adds
    // no instruction and takes the index of the one that follows.
    if (s.back() == ':' && head == s) {
      std::string label = s.substr(0, s.size() - 1);
      if (!is_identifier(label))
        error(line, "bad label '" + label + "'");
      else if (!fn->labels.emplace(label, fn->code.size()).second)
        error(line, "label " + label + " is already defined in function " + fn->name);
      return;
    }
    std::vector<std::string> texts;
    if (!split_operands(line, rest, &texts)) return;
    std::vector<operand> ops(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
      if (!parse_operand(line, texts[i], &ops[i])) return;

    instruction in;
    in.line = line;
    // The order of lookup is mnemonics, call, stream, full built-in names, then commands; the
    // first that matches decides how the operands are read.
    if (const mnemonic* m = find_mnemonic(head)) {
      in.builtin = int(m->op);
      in.word = script_builtin_word(m->op);
      const script_builtin_info& info = SCRIPT_BUILTIN_INFO[m->op];
      // A fixed operation is one of the built-in's arguments but is not written in the source, so
      // one operand fewer is expected.
      const size_t count = info.argc - (m->sub >= 0 ? 1 : 0);
      if (ops.size() != count) {
        error(line, head + " takes " + std::to_string(count) + " operands, not " +
                        std::to_string(ops.size()));
        return;
      }
      // Counts the operands used from ops. It falls behind i once the 'O' position has been filled
      // from the mnemonic instead of from the source.
      size_t written = 0;
      for (size_t i = 0; i < info.argc; ++i) {
        if (info.operands[i] == 'O') {
          operand sub;
          sub.kind = operand::NUMBER;
          sub.value = u32(m->sub);
          in.args.push_back(sub);
          in.slots.push_back(S_VALUE);
        } else {
          in.args.push_back(ops[written++]);
          in.slots.push_back(slot_of(info.operands[i]));
        }
      }
      // The second operand of feed counts the next instruction's arguments from 1. emit_function
      // adds 1 to it, so argument 1 is stored as 2, past the command word and the argument count.
      if (m->op == script_builtin_copy_register_to_instruction) in.feed_next = 1;
      if (m->op == script_builtin_get_bit_field || m->op == script_builtin_set_bit_field) {
        // The shift is moved into place right here, before names are resolved, so its value must
        // already be known. A shift of 3 becomes 0x00030000.
        if (in.args[2].kind != operand::NUMBER) {
          error(line, head + ": the shift must be a number");
          return;
        }
        in.args[2].value <<= 16;  // the shift sits in the top half
      }
    } else if (head == "call") {
      if (ops.empty()) {
        error(line, "call needs a function");
        return;
      }
      in.builtin = script_builtin_call_script_function;
      in.word = script_builtin_word(script_builtin_call_script_function);
      in.args = ops;
      // Apart from the function, the operands of call are plain values, so value_of refuses a
      // register among them.
      in.slots.assign(ops.size(), S_VALUE);
      in.slots[0] = S_FUNCTION;
    } else if (head == "stream") {
      if (ops.size() < 2) {
        error(line, "stream needs an address register and at least one word");
        return;
      }
      // The register, the count of the words, then the words themselves.
      in.builtin = script_builtin_copy_stream_to_address;
      in.word = script_builtin_word(script_builtin_copy_stream_to_address);
      operand count;
      count.kind = operand::NUMBER;
      // The count covers the words without the register: stream r1, 5, 6 is stored as the
      // arguments r1, 2, 5, 6.
      count.value = u32(ops.size() - 1);
      in.args = {ops[0], count};
      in.slots = {S_REG, S_VALUE};
      for (size_t i = 1; i < ops.size(); ++i) {
        in.args.push_back(ops[i]);
        in.slots.push_back(S_VALUE);
      }
    } else if (int b = script_builtin_index(head.c_str()); b >= 0) {
      // A built-in by its full name: operands are plain words, labels allowed for branches.
      in.builtin = b;
      in.word = script_builtin_word(u32(b));
      in.args = ops;
      in.slots.assign(ops.size(), S_VALUE);
      // Only a name becomes a label. A number written in this position stays a plain value and is
      // stored as the distance itself.
      if (script_builtin_operand(u32(b), 1) == 'L' && !ops.empty() && ops[0].kind == operand::NAME)
        in.slots[0] = S_LABEL;
    } else if (u32 n = script_command_number(head.c_str()); n != 0) {
      // script_command_number gives 0 for an unknown name, so 0 can never be a command's word
      // here.
      in.word = n;
      in.args = ops;
      in.slots.assign(ops.size(), S_VALUE);
    } else {
      error(line, "unknown command or operation " + head);
      return;
    }
    if (in.args.size() > 0xFFFF) {
      error(line, "too many operands");
      return;
    }
    fn->code.push_back(in);
  }

  // ---- Resolving and emitting -------------------------------------------------------------

  int table_number(const std::string& name) const {
    // Table numbers count from 1 in definition order, imports included, so that 0 can mean no
    // table. Moving a definition in the source renumbers the tables after it.
    for (size_t i = 0; i < tables_.size(); ++i)
      if (tables_[i].name == name) return int(i) + 1;
    return 0;
  }
  int function_number(const std::string& name) const {
    // Numbered like tables, from 1 with 0 for none; the two sequences are independent, so function
    // 1 and table 1 can both exist.
    for (size_t i = 0; i < functions_.size(); ++i)
      if (functions_[i].name == name) return int(i) + 1;
    return 0;
  }

  // Adds each distinct string once and returns its position plus 1, which leaves 0 for no string.
  // If ab is the first string it gets 1 and fills three bytes with its terminator, so the next one
  // gets 4.
  u32 string_offset(const std::string& s) {
    auto it = string_offsets_.find(s);
    if (it != string_offsets_.end()) return it->second;
    u32 off = u32(string_pool_.size()) + 1;
    string_pool_.insert(string_pool_.end(), s.begin(), s.end());
    string_pool_.push_back(0);
    string_offsets_[s] = off;
    return off;
  }

  // The same scheme as string_offset for a separate pool, which holds the names of functions,
  // tables and moves.
  u32 name_offset(const std::string& s) {
    auto it = name_offsets_.find(s);
    if (it != name_offsets_.end()) return it->second;
    u32 off = u32(name_pool_.size()) + 1;
    name_pool_.insert(name_pool_.end(), s.begin(), s.end());
    name_pool_.push_back(0);
    name_offsets_[s] = off;
    return off;
  }

  // A value operand: numbers, strings (string-pool offsets), fn:, tab:, cmd:. A bare name is a
  // function, then a table, of this script.
  bool value_of(int line, const operand& op, u32* out) {
    // False means that a message was added. The lookups return 0 for an unknown name, so a result
    // of 0 is a fault for a name but a normal value for a number.
    switch (op.kind) {
      case operand::NUMBER: *out = op.value; return true;
      case operand::STRING: *out = string_offset(op.text); return true;
      case operand::FUNCTION:
        if (!(*out = u32(function_number(op.text)))) error(line, "no function named " + op.text);
        return *out != 0;
      case operand::TABLE:
        if (!(*out = u32(table_number(op.text)))) error(line, "no table named " + op.text);
        return *out != 0;
      case operand::COMMAND:
        if (!(*out = script_command_number(op.text.c_str())))
          error(line, "no command named " + op.text);
        return *out != 0;
      case operand::MOVE:
        error(line, "move:" + op.text + " belongs in a move column");
        return false;
      case operand::NAME:
        // The function is tried first, so it wins over a table of the same name.
        if ((*out = u32(function_number(op.text)))) return true;
        if ((*out = u32(table_number(op.text)))) return true;
        error(line,
              "no function or table named " + op.text + " (write fn:, tab: or cmd: before a name)");
        return false;
      case operand::REGISTER:
      case operand::VARIABLE:
        error(line, "registers and frame words are operands of built-in operations only");
        return false;
    }
    return false;
  }

  // Most significant byte first, whatever the byte order of the host.
  static void put32(std::vector<u8>* v, u32 w) {
    v->push_back(u8(w >> 24));
    v->push_back(u8(w >> 16));
    v->push_back(u8(w >> 8));
    v->push_back(u8(w));
  }
  static void pad4(std::vector<u8>* v) {
    while (v->size() % 4) v->push_back(0);
  }

  void emit_function(function_def& f, std::vector<u32>* code) {
    // Word position of every instruction, to turn labels into branch distances.
    std::vector<u32> at(f.code.size() + 1);
    // The functions share one code vector, so positions start at its present size and count words
    // from the start of all code.
    u32 w = u32(code->size());
    for (size_t i = 0; i < f.code.size(); ++i) {
      at[i] = w;
      // Two words for the command word and the argument count, then one per argument. This must
      // match what the second loop writes, or the branches go astray.
      w += 2 + u32(f.code[i].args.size());
    }
    at[f.code.size()] = w;  // the end marker
    for (size_t i = 0; i < f.code.size(); ++i) {
      instruction& in = f.code[i];
      const u32 next = at[i] + 2 + u32(in.args.size());
      code->push_back(in.word);
      code->push_back(u32(in.args.size()));
      for (size_t k = 0; k < in.args.size(); ++k) {
        const operand& op = in.args[k];
        u32 v = 0;
        switch (in.slots[k]) {
          // Here the operand's kind is checked against its position, which parse_operand could not
          // do. After a fault v is still pushed, so the positions in at stay right for the
          // remaining checks.
          case S_REG:
            if (op.kind != operand::REGISTER || op.value >= SCRIPT_REGISTERS)
              error(in.line, "operand " + std::to_string(k + 1) + " must be a register r0 to r13");
            v = op.value;
            break;
          case S_VAR:
            if (op.kind != operand::VARIABLE || op.value >= SCRIPT_FRAME_WORDS)
              error(in.line,
                    "operand " + std::to_string(k + 1) + " must be a frame word v0 to v19");
            v = op.value;
            break;
          case S_LABEL: {
            auto it = f.labels.find(op.text);
            if (op.kind != operand::NAME || it == f.labels.end()) {
              error(in.line, "no label " + op.text + " in function " + f.name);
              break;
            }
            // The distance is in words from the instruction after the branch. A branch at word 10
            // with one argument has next = 13, so a label on the branch itself gives -3 and one on
            // the following instruction gives 0.
            v = u32(s32(at[it->second]) - s32(next));
            break;
          }
          case S_TABLE:
            // In this position a bare name can mean only a table, even where a function has the
            // same name; value_of would choose the function.
            if (op.kind == operand::NAME || op.kind == operand::TABLE) {
              v = u32(table_number(op.text));
              if (!v) error(in.line, "no table named " + op.text);
            } else {
              value_of(in.line, op, &v);
            }
            break;
          case S_FUNCTION:
            // The reverse of S_TABLE: a bare name is looked up among functions alone. A plain
            // number falls through to value_of and is stored without a check against the
            // functions.
            if (op.kind == operand::NAME || op.kind == operand::FUNCTION) {
              v = u32(function_number(op.text));
              if (!v) error(in.line, "no function named " + op.text);
            } else {
              value_of(in.line, op, &v);
            }
            break;
          case S_VALUE: value_of(in.line, op, &v); break;
        }
        // feed: the operand names an argument of the next instruction; a2 counts words
        // after the next instruction's start, whose first argument is its word 2.
        if (in.feed_next && k == 1) v += 1;
        code->push_back(v);
      }
    }
    // The zero word is the end marker whose position was stored in at[f.code.size()], so a label
    // at the end of the function leads here.
    code->push_back(0);
  }

  void emit(std::vector<u8>* out) {
    // Names of functions and tables go into the name pool in definition order.
    for (const function_def& f : functions_) name_offset(f.name);
    for (const table_def& t : tables_) name_offset(t.name);

    std::vector<u32> code;
    std::vector<u32> starts;
    for (function_def& f : functions_) {
      // The start is a word index into the code shared by all functions, not a byte offset.
      starts.push_back(u32(code.size()));
      emit_function(f, &code);
    }

    // Column formats: a zero word first, so that format offset 0 can mean an import.
    std::vector<u8> formats(4, 0);
    std::vector<u32> data;
    // Both stay 0 for an import.
    std::vector<u32> format_at(tables_.size()), first_row(tables_.size());
    for (size_t i = 0; i < tables_.size(); ++i) {
      table_def& t = tables_[i];
      if (t.import) continue;
      format_at[i] = u32(formats.size());
      // A format is the column count as a word, then one byte per type, padded to a multiple of 4.
      // Three columns take 4 + 3 + 1 = 8 bytes, so if the first table has three, its format is at
      // 4 and the next at 12.
      put32(&formats, u32(t.types.size()));
      formats.insert(formats.end(), t.types.begin(), t.types.end());
      pad4(&formats);
      // The table's number goes in front of its rows and first_row points past it, so the first
      // table with rows here has its number at word 0 and first_row 1.
      data.push_back(u32(i + 1));
      first_row[i] = u32(data.size());
      for (size_t r = 0; r < t.rows.size(); ++r)
        for (size_t c = 0; c < t.types.size(); ++c) data.push_back(cell(t, r, c));
    }

    // Table number 0 stays if there is neither a strings table nor a main line. begin_table allows
    // one strings table, so the loop finds at most one.
    u32 string_table = 0;
    for (size_t i = 0; i < tables_.size(); ++i)
      if (tables_[i].strings) string_table = u32(i + 1);
    if (!main_table_.empty()) {
      string_table = u32(table_number(main_table_));
      // An import is refused because its rows are not in this image.
      if (!string_table || tables_[string_table - 1].import)
        error(main_line_, "main names no table of this script: " + main_table_);
    }

    std::vector<u8> function_rows;
    for (size_t i = 0; i < functions_.size(); ++i) {
      const function_def& f = functions_[i];
      u32 table = 0;
      if (!f.data_table.empty() && !(table = u32(table_number(f.data_table))))
        error(f.line, "no table named " + f.data_table);
      // Three words per function: its name, its first code word and the number of its data table,
      // 0 for none.
      put32(&function_rows, name_offset(f.name));
      put32(&function_rows, starts[i]);
      put32(&function_rows, table);
    }
    // Stops only here, so that faults in code, cells, main and data tables are all reported in one
    // run, and *out is not touched before they are known to be absent.
    if (!errors_.empty()) return;

    // The pools must be complete before padding, since their sizes go into the header next. The
    // name_offset calls further down find names already entered and add nothing.
    pad4(&name_pool_);
    pad4(&string_pool_);

    std::vector<u8>& o = *out;
    o.clear();
    // Eight header words: functions and tables are given as counts, the main table as a number and
    // the other parts as sizes in bytes. The parts follow in a different order from their sizes:
    // function rows, table rows, names, strings, formats, data, code.
    put32(&o, u32(functions_.size()));
    put32(&o, u32(code.size() * 4));
    put32(&o, u32(name_pool_.size()));
    put32(&o, u32(string_pool_.size()));
    put32(&o, u32(formats.size()));
    put32(&o, string_table);
    put32(&o, u32(tables_.size()));
    put32(&o, u32(data.size() * 4));
    o.insert(o.end(), function_rows.begin(), function_rows.end());
    for (size_t i = 0; i < tables_.size(); ++i) {
      const table_def& t = tables_[i];
      put32(&o, name_offset(t.name));
      // Offset 0 marks an import. A table defined here has an offset of at least 4, because of the
      // zero word that starts formats.
      put32(&o, t.import ? 0 : format_at[i]);
      put32(&o, t.import ? 0 : first_row[i]);
      put32(&o, t.import ? 0 : u32(t.rows.size()));
    }
    o.insert(o.end(), name_pool_.begin(), name_pool_.end());
    o.insert(o.end(), string_pool_.begin(), string_pool_.end());
    o.insert(o.end(), formats.begin(), formats.end());
    for (u32 w : data) put32(&o, w);
    for (u32 w : code) put32(&o, w);
  }

  // A table cell: checked against its column's type.
  u32 cell(const table_def& t, size_t r, size_t c) {
    const operand& op = t.rows[r][c];
    int line = t.row_lines[r];
    u8 type = t.types[c];
    u32 v = 0;
    // In string and move columns a plain 0 stands for an empty cell; any other number there is a
    // fault.
    bool zero = op.kind == operand::NUMBER && op.value == 0;
    switch (type) {
      case CMO_COLUMN_STRING:
        if (op.kind != operand::STRING && !zero)
          error(line, "column " + std::to_string(c + 1) + " holds strings");
        else
          value_of(line, op, &v);
        break;
      case CMO_COLUMN_FUNCTION:
        // Any number passes as well as cmd:name, and is stored as written without a check that
        // such a command exists.
        if (op.kind != operand::COMMAND && op.kind != operand::NUMBER)
          error(line, "column " + std::to_string(c + 1) + " holds commands (cmd:name)");
        else
          value_of(line, op, &v);
        break;
      case CMO_COLUMN_MOVE:
        // A move is stored as its name, which is not looked up here, so a misspelt one gives no
        // message.
        if (op.kind == operand::MOVE)
          v = name_offset(op.text);
        else if (!zero)
          error(line, "column " + std::to_string(c + 1) + " holds moves (move:name)");
        break;
      case CMO_COLUMN_TABLE:
        if (op.kind == operand::NAME || op.kind == operand::TABLE) {
          if (!(v = u32(table_number(op.text)))) error(line, "no table named " + op.text);
        } else if (op.kind == operand::NUMBER) {
          // The number is taken as it stands and is not compared with the tables of this script.
          v = op.value;
        } else {
          error(line, "column " + std::to_string(c + 1) + " holds tables");
        }
        break;
      case CMO_COLUMN_FLOAT:
        // An integer is converted, not taken as bits: 3 becomes 3.0, which is 0x40400000, and -1
        // becomes -1.0. A number written as a float already has its bits and goes through value_of
        // unchanged.
        if (op.kind == operand::NUMBER && !op.real) {
          f32 f = f32(s32(op.value));  // an integer written in a float column
          std::memcpy(&v, &f, 4);
        } else {
          value_of(line, op, &v);
        }
        break;
      default:
        // Word, int and otherwise unlisted column types arrive here. They take numbers and the
        // numbers of functions, tables and commands, but no strings.
        if (op.kind == operand::STRING)
          error(line, "column " + std::to_string(c + 1) + " does not hold strings");
        else
          value_of(line, op, &v);
        break;
    }
    return v;
  }

  std::string file_;
  // Doubles as the success flag: run and emit treat the assembly as failed as soon as this is not
  // empty.
  std::string errors_;
  std::vector<function_def> functions_;
  std::vector<table_def> tables_;
  bool has_strings_ = false;
  std::string main_table_;
  // The line of the main statement, kept for the message emit gives if the name leads to no table.
  int main_line_ = 0;
  std::vector<u8> name_pool_, string_pool_;
  // Map each text to its position in the pool plus 1, so that a repeated text is stored once.
  std::map<std::string, u32> name_offsets_, string_offsets_;
};

}  // namespace

bool rvbasm_assemble(const std::string& source, const std::string& filename, std::vector<u8>* out,
                     std::string* errors) {
  // Each call uses a new assembler, so no names, pools or messages carry over from an earlier
  // source.
  return assembler(filename).run(source, out, errors);
}

bool rvbasm_assemble_file(const std::string& in_path, const std::string& out_path) {
  std::vector<u8> bytes, image;
  std::string errors;
  if (!bundle_read_file(in_path, bytes, errors)) {
    std::fprintf(stderr, "rvbasm: %s\n", tool_printable(errors).c_str());
    return false;
  }
  if (!rvbasm_assemble(std::string(bytes.begin(), bytes.end()), in_path, &image, &errors)) {
    // assembler::error has already escaped these messages, so they are split only to put the
    // prefix on each line, unlike the file messages, which go through tool_printable.
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
      std::fprintf(stderr, "rvbasm: %s\n", line.c_str());
    return false;
  }
  // The output is written only after the whole source has assembled, so a fault in the script
  // leaves an existing output file as it was.
  if (!bundle_write_file(out_path, image.data(), image.size(), errors)) {
    std::fprintf(stderr, "rvbasm: %s\n", tool_printable(errors).c_str());
    return false;
  }
  return true;
}

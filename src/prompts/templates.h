#pragma once
// Article templates: the built-in set and its seeding into an empty table.
#include "store/db.h"

namespace templates {

struct Builtin {
  const char* name;
  const char* description;
  const char* instructions;
  int word_count;
  const char* match_intents;  // compact JSON text
  const char* fields;         // compact JSON text
};

const std::vector<Builtin>& builtins();

// Inserts the built-in templates when the table is empty; never fails.
void seed(db::Conn& c);

}  // namespace templates

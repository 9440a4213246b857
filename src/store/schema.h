#pragma once
// The database schema: eleven batches of tables and indexes and the column migrations.
#include <array>
#include <string>

#include "store/db.h"

namespace db::schema {

struct Migration {
  const char* table;
  const char* column;
  const char* declaration;
};

extern const std::array<const char*, 11> batches;
// The first three run before the built-in templates are seeded, the rest after.
extern const std::array<Migration, 34> migrations;

// Indexes of our own, added after the migrations for the queue's ordering.
extern const std::array<const char*, 15> extra_indexes;

void run_batches(Conn& c);
void run_extra_indexes(Conn& c);
void run_migrations(Conn& c, std::size_t from, std::size_t to);

}  // namespace db::schema

#pragma once

#include <string>
#include <vector>

// The statements that make T_BLOB and GEN_BLOB_ID in a new database, from sql/T_BLOB.sql, which is
// compiled in: the set-up's own script reads the same file, so the two cannot drift apart.
std::vector<std::string> TableSchemaStatements();

// The parts of talking to PostgreSQL that need no server, kept apart so that they are tested
// rule by rule: the statement's parameters in PostgreSQL's spelling, a column's text read back
// as the storage's values, and a connection URL looked at without echoing a password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/storage/database.h"

namespace talmiro::storage::postgres {

// ?1, ?2, ... as $1, $2, ...; a ? inside a quoted string, a quoted name or a comment stays.
std::string numberedParameters(std::string_view sql);

// A column of the given type, as PostgreSQL sends it in text form: whole numbers (and a
// NUMERIC with no fraction, what sum() gives) as numbers, booleans as 1 and 0 (as the embedded
// engine gives them), bytea's hex form as Bytes, everything else as text.
Value valueOfColumn(unsigned type_oid, std::string_view text);

// Bytes in bytea's hex input form ("\x0001ff"); nullopt when `text` is not in that form.
std::optional<std::string> bytesOfHex(std::string_view text);

// True when a postgresql:// URL carries a password (user:password@ or password=).
bool urlCarriesPassword(std::string_view url);

}  // namespace talmiro::storage::postgres

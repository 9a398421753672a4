/*
 * Typed access to one row's columns, each read going through value(). Asking for the wrong type
 * throws a DatabaseError of kind failed that names the column; a null counts as a wrong type, so
 * test isNull first where one can occur.
 */
#include "server/storage/database.h"

namespace talmiro::storage {

bool Row::isNull(std::size_t column) const {
    return std::holds_alternative<std::monostate>(value(column));
}

std::int64_t Row::integer(std::size_t column) const {
    if (const auto* number = std::get_if<std::int64_t>(&value(column))) {
        return *number;
    }
    throw DatabaseError(DatabaseError::Kind::failed,
                        "column " + std::to_string(column) + " holds no whole number");
}

const std::string& Row::text(std::size_t column) const {
    if (const auto* text = std::get_if<std::string>(&value(column))) {
        return *text;
    }
    if (const auto* bytes = std::get_if<Bytes>(&value(column))) {
        return bytes->data;
    }
    throw DatabaseError(DatabaseError::Kind::failed,
                        "column " + std::to_string(column) + " holds no text");
}

}  // namespace talmiro::storage

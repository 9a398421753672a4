// The teacher's pages for the class's word list, behind the teacher's code: the list taught
// now, a form to send a new one, the check's lines and each word's preview, and the button
// that makes a checked list the class's.
#pragma once

#include <optional>
#include <string>

#include "server/served_words.h"

namespace talmiro {

// A file sent from a browser's form is at most this (a list of 100 words with long hints and
// the form's own lines fits many times over).
inline constexpr std::size_t kMaxListUploadBytes = 128 * 1024;

// The bytes of the file field `field` of a multipart/form-data body; nullopt when the body is
// not such a form or has no such field.
std::optional<std::string> multipartFile(const std::string& contentType, const std::string& body,
                                         const std::string& field);

// The list page: what the class is taught now (`current` without bytes: the built-in words),
// a line of news when given, and the form to send a list.
// `base`: the address of the class's pages, which the links and forms go under.
std::string wordListPage(const ServedWordList& current, const std::string& news,
                         const std::string& base = "/report/");

// A sent list: its check's lines; when it can be taught, each word's preview and the button
// that makes it the class's list.
std::string checkedListPage(const std::string& fileName, const ServedWordListRead& read,
                            const std::string& base = "/report/");

}  // namespace talmiro

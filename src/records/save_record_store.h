// Putting a save record and a copy of the taught list into the program folder beside the score
// folder's files: each written to a temporary file, synced and renamed into place, so that a
// reader never sees half a record.
#pragma once

#include <string>
#include <string_view>

#include "console/platform.h"
#include "console/result.h"

namespace talmiro {

class FileOps;
struct SaveRecord;

// Stores the record as .talmiro/saves/<hex>.rec under `scoreFolder`, the folders made (0700)
// where missing. Done when stored, otherwise one line saying what failed.
Result<void> storeSaveRecord(const std::string& scoreFolder, const SaveRecord& record,
                             FileOps& files);

// Stores `bytes`, the list file whose digest is `listDigest`, as .talmiro/lists/<hex>.csv
// unless a copy is there already. Done when the copy is there afterwards, otherwise one line.
Result<void> storeListCopy(const std::string& scoreFolder, std::string_view listDigest,
                           std::string_view bytes, FileOps& files);

// A local date and time as ISO 8601 with the system's offset from UTC at that moment, e.g.
// "2026-12-25T09:15:02+01:00".
std::string isoLocalTime(const LocalTime& time);

}  // namespace talmiro

#include "records/save_record_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "records/file_ops.h"
#include "records/save_record.h"
#include "records/temp_directory.h"

namespace talmiro {
namespace {

// Two machines saving into one shared class folder: each save clears the temporary files that
// no writer holds, so a record's temporary file must stay held from its close to its rename, or
// the other save takes it away and the record is lost.
TEST(SaveRecordStore, TwoWritersInOneFolderKeepEveryRecord) {
    testing::TempDirectory folder;
    constexpr int kEach = 150;
    auto writer = [&](char machine, std::string& problems) {
        for (int i = 0; i < kEach; ++i) {
            SaveRecord record;
            record.scoreFileName = "!A" + std::string(1, machine) + std::to_string(i) + ".KVL";
            record.scoreFileDigest = sha256Digest(record.scoreFileName);
            record.list = {sha256Digest("list"), std::string(kBuiltInListTitle), true};
            if (const Result<void> stored = storeSaveRecord(folder.path(), record, systemFileOps());
                !stored) {
                problems += stored.error() + "\n";
            }
        }
    };
    std::string problemsA;
    std::string problemsB;
    std::thread a(writer, 'A', std::ref(problemsA));
    std::thread b(writer, 'B', std::ref(problemsB));
    a.join();
    b.join();
    EXPECT_EQ(problemsA, "");
    EXPECT_EQ(problemsB, "");
    int records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(folder.path()) / ".talmiro" / "saves")) {
        records += entry.path().extension() == ".rec" ? 1 : 0;
    }
    EXPECT_EQ(records, 2 * kEach);
}

}  // namespace
}  // namespace talmiro

/*
 * Compares a snapshot of a device folder with the records read from that folder and reports
 * differences as gtest failures. Each snapshot path that is not passed over is turned into the
 * records' form, UTF-16 with backslashes, and looked up among the recorded folders or files. The
 * same forms are gathered in a set, which the exact check then uses for the opposite direction,
 * from record to entry.
 */
#include "RecordsCheck.h"

#include "base/TemporaryName.h"
#include "base/Text.h"
#include "engine/DeviceRecords.h"
#include "services/Services.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tl::test {

void ExpectRecordsMatch(Services& services, const std::u16string& deviceFolder, const Snapshot& now,
                        const Snapshot& users, bool exactly, bool temporaryPassedOver) {
    const DecodedFolderRecords read = ReadFolderRecords(services, deviceFolder);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(read.file, RecordsFile::Own);
    std::set<std::u16string> folders(read.records.folders.begin(), read.records.folders.end());
    std::map<std::u16string, RecordedFile> files;
    for (const RecordedFile& f : read.records.files)
        files[f.path] = f;
    std::set<std::u16string> seen;
    for (const auto& [path, entry] : now) {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (users.count(path) || (temporaryPassedOver && IsTemporaryName(U16(name))) ||
            (!entry.folder && path.find('/') == std::string::npos))
            continue; // the user's, or the device folder's own files under the flat rules
        std::string back = path;
        std::replace(back.begin(), back.end(), '/', '\\');
        const std::u16string relative = U16(back);
        seen.insert(relative);
        if (entry.folder) {
            EXPECT_TRUE(folders.count(relative)) << "an unrecorded folder " << path;
            continue;
        }
        auto found = files.find(relative);
        if (found == files.end()) {
            ADD_FAILURE() << "an unrecorded file " << path;
            continue;
        }
        EXPECT_EQ(found->second.size, static_cast<int64_t>(entry.content.size())) << path;
        // A time that cannot be read becomes -1, so the comparison below then fails unless the
        // recorded time lies within the tolerance of -1.
        const int64_t modified =
            services.ModificationTime(deviceFolder + u"\\" + relative).valueOr(-1);
        EXPECT_LE(std::llabs(found->second.modified - modified), 2'000'000'000) << path;
    }
    if (!exactly)
        return;
    // Entries passed over above never entered `seen`, so a record that names one of the user's
    // files fails here too.
    for (const std::u16string& folder : folders)
        EXPECT_TRUE(seen.count(folder)) << "a record of no folder " << Utf16ToUtf8(folder);
    for (const auto& [path, file] : files)
        EXPECT_TRUE(seen.count(path)) << "a record of no file " << Utf16ToUtf8(path);
}

} // namespace tl::test

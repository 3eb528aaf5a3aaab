/*
 * Tests the two promises of TempDir. The folder is named from the prefix and disappears with its
 * nested contents when the object goes out of scope. A folder that cannot be made throws an error
 * that names the pattern and the system's reason.
 */
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

using qlkb::test::TempDir;
namespace fs = std::filesystem;

TEST(TempDir, IsRemovedWithEverythingInIt)
{
    fs::path made;
    {
        const TempDir dir("qlkb-temp-dir-test");
        made = dir.path();
        ASSERT_TRUE(fs::is_directory(made));
        EXPECT_TRUE(made.filename().string().starts_with("qlkb-temp-dir-test-")) << made;
        fs::create_directory(made / "sub");
        std::ofstream(dir.file("sub/notes.txt")) << "kept until the end";
        const std::string database = dir.emptyDatabase();
        EXPECT_EQ(fs::path(database).parent_path(), made);
        EXPECT_EQ(fs::file_size(database), 0u);
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(TempDir, ThatCannotBeMadeSaysWhereAndWhy)
{
    const TempDir outer;
    // An absolute prefix replaces the temp folder: here one inside a folder that does not exist.
    const std::string prefix = (outer.path() / "missing" / "inner").string();
    try {
        // mkdtemp fails with ENOENT here because the parent folder named missing was never made.
        const TempDir dir(prefix);
        FAIL() << "made " << dir.path();
    } catch (const std::runtime_error &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(prefix + "-XXXXXX"), std::string::npos) << what;
        EXPECT_NE(what.find(std::strerror(ENOENT)), std::string::npos) << what;
    }
}

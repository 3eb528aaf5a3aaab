#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qlkb::test {

// A fresh folder under the system temp folder, removed with everything in it when the TempDir goes.
// Throws std::runtime_error naming the folder and the reason when it cannot be made, so a test fails
// there and not later on a path that leads nowhere.
class TempDir
{
public:
    // `prefix`: the start of the folder's name, to tell whose folder a leftover one was.
    explicit TempDir(std::string_view prefix = "qlkb-test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // The path of `name` in the folder (the file is not made).
    std::string file(const std::string &name) const;
    // An empty file, which SQLite opens as an empty database.
    std::string emptyDatabase(const std::string &name = "test.db") const;

private:
    std::filesystem::path m_path;
};

// The connection string of the database layer for the SQLite file `file`.
std::string sqliteConnection(const std::filesystem::path &file);

} // namespace qlkb::test

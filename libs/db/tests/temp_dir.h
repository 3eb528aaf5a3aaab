#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder under the system temp folder, removed with everything in it at the end of the test.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qlkb-db-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return (m_path / name).string(); }

    // An empty file, which SQLite opens as an empty database.
    std::string emptyDatabase(const std::string &name = "test.db") const
    {
        const std::string f = file(name);
        std::ofstream(f, std::ios::binary).flush();
        return f;
    }

private:
    std::filesystem::path m_path;
};

inline std::string sqliteConnection(const std::string &file)
{
    return "Provider=SQLite;Data Source='" + file + "'";
}

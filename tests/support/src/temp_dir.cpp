/*
 * Makes a uniquely named folder with mkdtemp from the prefix plus six Xs. It removes the folder
 * recursively on destruction through the error_code overload, which keeps the destructor from
 * throwing.
 */
#include "test_support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qlkb::test {

TempDir::TempDir(std::string_view prefix)
{
    // An absolute prefix replaces the temp folder in this join, so prefix /a/b gives the pattern
    // /a/b-XXXXXX.
    const std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    std::string name = pattern; // mkdtemp fills in the Xs, also when it fails
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    m_path = name;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string &name) const
{
    return (m_path / name).string();
}

std::string TempDir::emptyDatabase(const std::string &name) const
{
    const std::string path = file(name);
    // The temporary stream creates or truncates the file to zero bytes and closes at the end of
    // the statement.
    std::ofstream(path, std::ios::binary).flush();
    return path;
}

std::string sqliteConnection(const std::filesystem::path &file)
{
    return "Provider=SQLite;Data Source='" + file.string() + "'";
}

} // namespace qlkb::test

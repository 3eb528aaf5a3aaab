// The Jet functions read client values (date texts, positions, counts): any argument values must give a
// result or an SQL error, never a crash or undefined behaviour.
#include "db/database.h"
#include "test_support/temp_dir.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A function and the argument count to call it with; Nz and Mid appear twice to cover both of
// their forms.
struct Function
{
    const char *name;
    int args;
};

// The first input byte, modulo the table's size, picks one entry.
constexpr Function kFunctions[] = {
    {"Nz", 1},      {"Nz", 2},       {"IsNull", 1},   {"Len", 1},    {"Left", 2},   {"Right", 2},
    {"Mid", 2},     {"Mid", 3},      {"UCase", 1},    {"LCase", 1},  {"InStr", 3},  {"Year", 1},
    {"Month", 1},   {"Day", 1},      {"Hour", 1},     {"Minute", 1}, {"Second", 1}, {"Weekday", 1},
    {"DateAdd", 3}, {"DateDiff", 3}, {"DatePart", 2}, {"CStr", 1},   {"CInt", 1},   {"CLng", 1},
    {"CDbl", 1},    {"Int", 1},      {"Val", 1},      {"IIf", 3},    {"now", 0},    {"date", 0},
};

// One database for the whole run, removed at exit; the folder outlives the database in it.
struct Scratch
{
    // dir is declared first, so it is built before the database and destroyed after it.
    qlkb::test::TempDir dir{"qlkb-fuzz-fn"};
    qlkb::db::Database db{qlkb::test::sqliteConnection(dir.emptyDatabase("fuzz.db"))};
};

// Consumes the fuzz input front to back; once it runs out, reads give zeros and empty texts
// instead of reading past the end.
class Reader
{
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    template <typename T> T raw()
    {
        T v{};
        // At most sizeof(T) bytes, fewer near the end; bytes not copied stay zero, so three bytes
        // left for an int64 fill only three of its eight.
        const std::size_t n = std::min(sizeof(T), m_size - std::min(m_pos, m_size));
        std::memcpy(&v, m_data + m_pos, n);
        m_pos += n;
        return v;
    }
    std::string text()
    {
        // A length byte, then that many bytes, cut to what remains: a length of 200 with 10 bytes
        // left gives a 10-byte text.
        const std::size_t n = std::min<std::size_t>(byte(), m_size - std::min(m_pos, m_size));
        std::string s(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Static, so the database is opened on the first input and kept for the whole run.
    static Scratch scratch;
    Reader in(data, size);
    const Function &f = kFunctions[in.byte() % std::size(kFunctions)];
    std::string sql = std::string("select ") + f.name + "(";
    // DateAdd with 3 arguments gives select DateAdd(?, ?, ?).
    for (int i = 0; i < f.args; ++i)
        sql += i ? ", ?" : "?";
    sql += ")";
    try {
        auto st = scratch.db.prepareJet(sql);
        for (int i = 0; i < f.args; ++i) {
            // One byte per argument picks null, an integer, a real or a text, each filled from the
            // bytes that follow.
            switch (in.byte() % 4) {
            case 0:
                st.bind(i, qlkb::db::Value());
                break;
            case 1:
                st.bind(i, qlkb::db::Value::integer(in.raw<std::int64_t>()));
                break;
            case 2:
                st.bind(i, qlkb::db::Value::real(in.raw<double>()));
                break;
            default:
                st.bind(i, qlkb::db::Value::text(in.text()));
                break;
            }
        }
        qlkb::db::DbError error(qlkb::db::ErrorKind::Usage, "");
        // tryStep reports a failure through error instead of throwing, so an SQL error at run time
        // does not abort; a value is read only when a row came back.
        if (st.tryStep(&error) == qlkb::db::StepResult::Row)
            (void)st.value(0);
    } catch (const qlkb::db::DbError &) {
        std::abort(); // every statement here is valid SQL
    }
    return 0;
}

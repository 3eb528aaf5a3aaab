/*
 * Fills orderform with sample orders that look real and come out the same for the same order
 * number on the same day. Order n gets its own Random seeded with n, and every value of that order
 * comes from that generator's draws, taken in a fixed order. Dates count back and forth from the
 * local date of today. How many of the nine steps are done follows how much of the lead time has
 * passed. Every 40th order also gets a small JPEG made with Qt. All rows go through one prepared
 * statement inside one transaction.
 */
#include "database_core/board_database.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace qlkb::boarddb {

namespace {

using namespace std::chrono;

// SplitMix64: the same order number always gives the same order.
class Random
{
public:
    // The state depends only on the seed, so the same seed always replays the same sequence of
    // draws.
    explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 0x1234567ULL) {}
    std::uint64_t next()
    {
        // Each call advances the state by a fixed step and then mixes it, so a value depends on
        // the seed and on how many draws came before it; adding, removing or reordering a draw in
        // insertSampleOrders changes every later value of that order.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int between(int lo, int hi)
    {
        // Needs hi >= lo. For example, between(5, 200) takes next() % 196 and adds 5, giving 5 to
        // 200.
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    template <typename T, std::size_t N> const T &pick(const T (&items)[N]) { return items[next() % N]; }

private:
    std::uint64_t m_state;
};

// Uses the local calendar date rather than UTC, so due dates match what date('now', 'localtime')
// gives in SQL.
sys_days localToday()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return sys_days(year(tm.tm_year + 1900) / month(static_cast<unsigned>(tm.tm_mon + 1)) /
                    day(static_cast<unsigned>(tm.tm_mday)));
}

// Splits the minute of the day into hours and minutes; for example, 545 gives 09:05. Seconds are
// always 0, and the default of 0 gives midnight.
db::DateTime toDateTime(sys_days d, int minuteOfDay = 0)
{
    const year_month_day ymd(d);
    return db::DateTime{static_cast<int>(ymd.year()),
                        static_cast<int>(static_cast<unsigned>(ymd.month())),
                        static_cast<int>(static_cast<unsigned>(ymd.day())),
                        minuteOfDay / 60,
                        minuteOfDay % 60,
                        0};
}

// A small JPEG: a two-colour gradient with a band, different for every order.
db::ByteVector samplePicture(Random &rnd)
{
    // Draws three values from rnd (two hues and the band's position), so a picture shifts nothing
    // drawn before it.
    QImage image(96, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 96, 64);
    gradient.setColorAt(0, QColor::fromHsv(rnd.between(0, 359), 160, 230));
    gradient.setColorAt(1, QColor::fromHsv(rnd.between(0, 359), 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(0, rnd.between(10, 44), 96, 10), QColor(255, 255, 255, 160));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Throws when Qt has no JPEG writer; the exception leaves insertSampleOrders before the
    // commit.
    if (!image.save(&buffer, "JPG", 80))
        throw db::DbError(db::ErrorKind::Usage, "cannot encode a JPEG picture (Qt's jpeg plugin is missing)");
    return db::ByteVector(jpeg.begin(), jpeg.end());
}

constexpr const char *Customers[] = {"华东机械有限公司", "恒通电子科技", "宏达汽车配件厂", "青岚精密制造",
                                     "瑞丰五金制品",     "金鹏电气设备", "远航船舶配套",   "北方重工集团",
                                     "蓝天环保设备",     "德盛塑胶制品"};
constexpr const char *Models[] = {"QL-100A", "QL-200B", "KB-350", "KB-500X",
                                  "ZX-12",   "ZX-18S",  "HT-800", "HT-960"};
constexpr const char *Lines[] = {"一号线", "二号线", "三号线", "四号线"};
constexpr const char *Remarks[] = {"客户自提", "需加急包装", "含安装调试", "出口订单", "样品单"};

} // namespace

void insertSampleOrders(db::Database &database, int count)
{
    // Read once, so every order of a run counts from the same day.
    const sys_days today = localToday();
    auto insert =
        database.prepare("INSERT INTO orderform (订单编号, 客户, 下单日期, 订单数量, 交货日期, 型号, "
                         "紧急程度, 备注, 文本字段1, "
                         "整数字段, 小数字段, 是否字段, 图片字段, 工序1, 工序2, 工序3, 工序4, 工序5, 工序6, "
                         "工序7, 工序8, 工序9, 产线, "
                         "合格数量, 不合格数量) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    db::Transaction transaction(database);
    for (int n = 1; n <= count; ++n) {
        Random rnd(static_cast<std::uint64_t>(n));
        const sys_days ordered = today - days(rnd.between(0, 60));
        // Every 25th order is due today; the others 5 to 40 days after they were placed.
        const sys_days due = n % 25 == 0 ? today : ordered + days(rnd.between(5, 40));
        const int quantity = rnd.between(5, 200) * 10;

        // Steps are done in order; how many follows how much of the lead time has passed.
        const double lead = std::max(1, static_cast<int>((due - ordered).count()));
        const double passed = static_cast<double>((today - ordered).count()) / lead;
        int stepsDone = std::clamp(static_cast<int>(passed * 9.0) + rnd.between(-2, 2), 0, 9);
        // In about one in four overdue orders, step 9 stays undone, so the order is overdue and
        // unfinished.
        if (due < today && rnd.between(0, 3) == 0)
            stepsDone = std::min(stepsDone, 8); // some orders run late

        // A finished order's good count is the quantity less the rejected. Otherwise it is
        // proportional: for quantity 900 with 3 steps done, 300 less 0 to 45, never below 0.
        const int rejected = stepsDone == 0 ? 0 : rnd.between(0, quantity / 30);
        const int good = stepsDone == 9
                             ? quantity - rejected
                             : std::max(0, quantity * stepsDone / 9 - rnd.between(0, quantity / 20));

        // The number is QL, the order date, and n padded to five digits; n makes it unique within
        // one run.
        char number[40];
        const year_month_day ymd(ordered);
        std::snprintf(number, sizeof number, "QL%04d%02u%02u-%05d", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), n);
        char batch[24];
        std::snprintf(batch, sizeof batch, "B%02d-%03d", rnd.between(1, 12), rnd.between(1, 300));
        char decimal[24];
        std::snprintf(decimal, sizeof decimal, "%d.%02d", rnd.between(0, 999), rnd.between(0, 99));
        const int urgency = rnd.between(0, 9);

        // p counts the 25 placeholders from 0 in the order of the column list: 13 values, the 9
        // steps, then 产线 and the two counts. Each bind must match that list.
        int p = 0;
        insert.bind(p++, db::Value::text(number));
        insert.bind(p++, db::Value::text(rnd.pick(Customers)));
        insert.bind(p++, db::Value::dateTime(toDateTime(ordered, rnd.between(8 * 60, 18 * 60 - 1))));
        insert.bind(p++, db::Value::integer(quantity));
        insert.bind(p++, db::Value::dateTime(toDateTime(due)));
        insert.bind(p++, db::Value::text(rnd.pick(Models)));
        insert.bind(p++, db::Value::text(urgency < 7 ? "普通" : urgency < 9 ? "加急" : "特急"));
        insert.bind(p++, rnd.between(0, 4) == 0 ? db::Value::text(rnd.pick(Remarks)) : db::Value());
        insert.bind(p++, db::Value::text(batch));
        insert.bind(p++, db::Value::integer(rnd.between(1, 100)));
        insert.bind(p++, db::Value::decimal(decimal));
        insert.bind(p++, db::Value::boolean(rnd.between(0, 1) == 1));
        insert.bind(p++, n % 40 == 0 ? db::Value::bytes(samplePicture(rnd)) : db::Value());
        for (int step = 1; step <= 9; ++step)
            insert.bind(p++, db::Value::boolean(step <= stepsDone));
        insert.bind(p++, db::Value::text(rnd.pick(Lines)));
        // Both counts stay null while no step is done.
        insert.bind(p++, stepsDone == 0 ? db::Value() : db::Value::integer(good));
        insert.bind(p++, stepsDone == 0 ? db::Value() : db::Value::integer(rejected));
        insert.execute();
    }
    transaction.commit();
}

} // namespace qlkb::boarddb

#pragma once
// The statements of the order editor's bulk commands, sent as they stand over the board's connection.

namespace qlkb::board::order_bulk {

// 删除已完成: the orders whose last process step is done (the rows the editor greys).
inline constexpr char16_t kDeleteFinished[] = u"delete from orderform where 工序9";
// 删除今日到期: the orders due today, at any time of day (a delivery date may carry one).
inline constexpr char16_t kDeleteDueToday[] =
    u"delete from orderform where 交货日期>=date() and 交货日期<DateAdd('d',1,date())";
// 删除已过期: the orders due before today.
inline constexpr char16_t kDeleteOverdue[] = u"delete from orderform where 交货日期<date()";
// 清空图片
inline constexpr char16_t kClearPictures[] = u"update orderform set 图片字段=null;";
// The import's "delete existing orders first".
inline constexpr char16_t kDeleteAll[] = u"delete from orderform";
// The table's columns in table order, without rows.
inline constexpr char16_t kTableShape[] = u"select * from orderform where 1=2";

} // namespace qlkb::board::order_bulk

-- The board's order table and its view abc in PostgreSQL, for compare_postgresql.sh: the same columns,
-- indexes the pair uses and derived columns as the SQLite board database.
DROP VIEW IF EXISTS abc; DROP TABLE IF EXISTS orderform;
CREATE TABLE orderform (
    id SERIAL PRIMARY KEY, 订单编号 VARCHAR(50), 客户 VARCHAR(60), 下单日期 TIMESTAMP, 订单数量 INTEGER,
    交货日期 TIMESTAMP, 型号 VARCHAR(50), 紧急程度 VARCHAR(20), 备注 VARCHAR(255), 文本字段1 VARCHAR(200),
    文本字段2 VARCHAR(200), 文本字段3 VARCHAR(200), 文本字段4 VARCHAR(200), 整数字段 INTEGER,
    小数字段 NUMERIC(18,4), 日期字段 TIMESTAMP, 是否字段 SMALLINT DEFAULT 0, 图片字段 BYTEA,
    工序1 SMALLINT DEFAULT 0, 工序2 SMALLINT DEFAULT 0, 工序3 SMALLINT DEFAULT 0, 工序4 SMALLINT DEFAULT 0,
    工序5 SMALLINT DEFAULT 0, 工序6 SMALLINT DEFAULT 0, 工序7 SMALLINT DEFAULT 0, 工序8 SMALLINT DEFAULT 0,
    工序9 SMALLINT DEFAULT 0, 产线 VARCHAR(50), 合格数量 INTEGER, 不合格数量 INTEGER);
CREATE INDEX orderform_by_delivery_date ON orderform (交货日期, id);
CREATE VIEW abc AS SELECT o.*,
  (o.交货日期::date - current_date) AS 剩余天数,
  (CASE WHEN o.合格数量 IS NOT NULL THEN o.合格数量 WHEN coalesce(o.工序9,0)<>0 THEN coalesce(o.订单数量,0) ELSE 0 END) AS 完成数量,
  coalesce(o.订单数量,0) - (CASE WHEN o.合格数量 IS NOT NULL THEN o.合格数量 WHEN coalesce(o.工序9,0)<>0 THEN coalesce(o.订单数量,0) ELSE 0 END) AS 差额,
  CASE WHEN coalesce(o.订单数量,0)<=0 THEN 0.0 ELSE round(least(100.0, greatest(0.0, 100.0*(CASE WHEN o.合格数量 IS NOT NULL THEN o.合格数量 WHEN coalesce(o.工序9,0)<>0 THEN coalesce(o.订单数量,0) ELSE 0 END)/o.订单数量)),1) END AS 完成率,
  CASE WHEN (coalesce(o.合格数量,0)+coalesce(o.不合格数量,0))<=0 THEN 0.0 ELSE round(least(100.0, greatest(0.0, 100.0*coalesce(o.合格数量,0)/(coalesce(o.合格数量,0)+coalesce(o.不合格数量,0)))),1) END AS 良率,
  CASE WHEN (coalesce(o.合格数量,0)+coalesce(o.不合格数量,0))<=0 THEN 0.0 ELSE round(least(100.0, greatest(0.0, 100.0*coalesce(o.不合格数量,0)/(coalesce(o.合格数量,0)+coalesce(o.不合格数量,0)))),1) END AS 不良率,
  CASE WHEN o.工序1<>0 THEN 100 ELSE 0 END AS 工序1_, CASE WHEN o.工序2<>0 THEN 100 ELSE 0 END AS 工序2_,
  CASE WHEN o.工序3<>0 THEN 100 ELSE 0 END AS 工序3_, CASE WHEN o.工序4<>0 THEN 100 ELSE 0 END AS 工序4_,
  CASE WHEN o.工序5<>0 THEN 100 ELSE 0 END AS 工序5_, CASE WHEN o.工序6<>0 THEN 100 ELSE 0 END AS 工序6_,
  CASE WHEN o.工序7<>0 THEN 100 ELSE 0 END AS 工序7_, CASE WHEN o.工序8<>0 THEN 100 ELSE 0 END AS 工序8_,
  CASE WHEN o.工序9<>0 THEN 100 ELSE 0 END AS 工序9_
FROM orderform o;

-- The board database: tables, saved queries (views) and the rows the system ships with.
-- Conventions (see docs/DATABASE.md): yes/no columns hold -1 (yes) or 0 (no); date-times are text
-- 'YYYY-MM-DD HH:MM:SS' in local time, always with the time part; text compares without letter case.
-- Views use only SQLite's built-in functions, so any SQLite tool can read them.

PRAGMA journal_mode = WAL;

-- Production orders. Column order matters: the import addresses columns by position.
CREATE TABLE orderform (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    订单编号 VARCHAR(50) COLLATE NOCASE,
    客户 VARCHAR(60) COLLATE NOCASE,
    下单日期 DATETIME,
    订单数量 INTEGER,
    交货日期 DATETIME,
    型号 VARCHAR(50) COLLATE NOCASE,
    紧急程度 VARCHAR(20) COLLATE NOCASE,
    备注 VARCHAR(255) COLLATE NOCASE,
    文本字段1 VARCHAR(200) COLLATE NOCASE,
    文本字段2 VARCHAR(200) COLLATE NOCASE,
    文本字段3 VARCHAR(200) COLLATE NOCASE,
    文本字段4 VARCHAR(200) COLLATE NOCASE,
    整数字段 INTEGER,
    小数字段 DECIMAL(18,4),
    日期字段 DATETIME,
    是否字段 YESNO DEFAULT 0,
    图片字段 BLOB,
    工序1 YESNO DEFAULT 0,
    工序2 YESNO DEFAULT 0,
    工序3 YESNO DEFAULT 0,
    工序4 YESNO DEFAULT 0,
    工序5 YESNO DEFAULT 0,
    工序6 YESNO DEFAULT 0,
    工序7 YESNO DEFAULT 0,
    工序8 YESNO DEFAULT 0,
    工序9 YESNO DEFAULT 0,
    产线 VARCHAR(50) COLLATE NOCASE,
    合格数量 INTEGER,
    不合格数量 INTEGER
);

-- The board pages through the orders by the sort field and id; the bulk deletes select by delivery date.
CREATE INDEX orderform_by_order_date ON orderform (下单日期, id);
CREATE INDEX orderform_by_delivery_date ON orderform (交货日期, id);

-- Every order column the board sorts by has an index for each direction: the board orders by "<column>,id"
-- or "<column> desc,id", with id ascending in both, and an index entry ends with the row's id, ascending.
-- So a page reads its rows in index order instead of sorting every order (or every order with the same
-- date, for the dates in descending order). The index uses the column's own collation, as the ORDER BY does.
CREATE INDEX orderform_by_order_date_desc ON orderform (下单日期 DESC);
CREATE INDEX orderform_by_delivery_date_desc ON orderform (交货日期 DESC);
CREATE INDEX orderform_by_number ON orderform (订单编号);
CREATE INDEX orderform_by_number_desc ON orderform (订单编号 DESC);
CREATE INDEX orderform_by_quantity ON orderform (订单数量);
CREATE INDEX orderform_by_quantity_desc ON orderform (订单数量 DESC);
CREATE INDEX orderform_by_text1 ON orderform (文本字段1);
CREATE INDEX orderform_by_text1_desc ON orderform (文本字段1 DESC);
CREATE INDEX orderform_by_integer ON orderform (整数字段);
CREATE INDEX orderform_by_integer_desc ON orderform (整数字段 DESC);
CREATE INDEX orderform_by_decimal ON orderform (小数字段);
CREATE INDEX orderform_by_decimal_desc ON orderform (小数字段 DESC);
CREATE INDEX orderform_by_date_field ON orderform (日期字段);
CREATE INDEX orderform_by_date_field_desc ON orderform (日期字段 DESC);

-- A date-time written as text in another form that Jet reads as a date is stored in the one format:
-- '/' or '-' between year, month and day, month, day and hour with or without a leading zero, the time of
-- day ('H:MM' or 'H:MM:SS', after a blank or 'T') optional: '2026/1/5' becomes '2026-01-05 00:00:00',
-- '2026-12-12 8:30' becomes '2026-12-12 08:30:00'. Then text order is date order and comparisons with
-- date() work. Any other text (no date, or no such day) and any number stay as written.
-- The parts are taken apart step by step, innermost first: t the text with '-' and ' ', y year, m month,
-- d day, h hour, mi minute, s second. (Plain UPDATE syntax, so that older SQLite tools read the file too.)
CREATE TRIGGER orderform_date_format_on_update AFTER UPDATE OF 下单日期, 交货日期, 日期字段 ON orderform
WHEN NEW.下单日期 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
  OR NEW.交货日期 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
  OR NEW.日期字段 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
BEGIN
    UPDATE orderform SET (下单日期, 交货日期, 日期字段) =
        (SELECT max(CASE k WHEN 1 THEN v END), max(CASE k WHEN 2 THEN v END), max(CASE k WHEN 3 THEN v END)
          FROM (SELECT k, CASE WHEN typeof(raw) = 'text' AND y GLOB '[0-9][0-9][0-9][0-9]' AND sep = '-'
                                    AND (m GLOB '[0-9]' OR m GLOB '[0-9][0-9]') AND (d GLOB '[0-9]' OR d GLOB '[0-9][0-9]')
                                    AND (h GLOB '[0-9]' OR h GLOB '[0-9][0-9]') AND mi GLOB '[0-9][0-9]' AND s GLOB '[0-9][0-9]'
                                    AND datetime(stored, '+0 days') = stored
                               THEN stored ELSE raw END AS v
                FROM (SELECT k, raw, y, sep, m, d, h, mi, s,
                             printf('%s-%02d-%02d %02d:%02d:%02d', y, m, d, h, mi, s) AS stored
                      FROM (SELECT k, raw, y, sep, m, d, h,
                                   CASE instr(ms, ':') WHEN 0 THEN ms ELSE substr(ms, 1, instr(ms, ':') - 1) END AS mi,
                                   CASE instr(ms, ':') WHEN 0 THEN '00' ELSE substr(ms, instr(ms, ':') + 1) END AS s
                            FROM (SELECT k, raw, y, sep, m, d, substr(tm, 1, instr(tm, ':') - 1) AS h,
                                         substr(tm, instr(tm, ':') + 1) AS ms
                                  FROM (SELECT k, raw, y, sep, m,
                                               CASE instr(rest, ' ') WHEN 0 THEN rest ELSE substr(rest, 1, instr(rest, ' ') - 1) END AS d,
                                               CASE instr(rest, ' ') WHEN 0 THEN '0:00:00' ELSE ltrim(substr(rest, instr(rest, ' ') + 1)) END AS tm
                                        FROM (SELECT k, raw, substr(t, 1, 4) AS y, substr(t, 5, 1) AS sep,
                                                     substr(t, 6, instr(substr(t, 6), '-') - 1) AS m,
                                                     substr(t, 6 + instr(substr(t, 6), '-')) AS rest
                                              FROM (SELECT k, raw, replace(replace(trim(raw), '/', '-'), 'T', ' ') AS t
                                                    FROM (SELECT 1 AS k, NEW.下单日期 AS raw
                                                          UNION ALL SELECT 2, NEW.交货日期
                                                          UNION ALL SELECT 3, NEW.日期字段)))))))))
    WHERE id = NEW.id;
END;

-- A new order goes through the trigger above.
CREATE TRIGGER orderform_date_format_on_insert AFTER INSERT ON orderform
WHEN NEW.下单日期 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
  OR NEW.交货日期 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
  OR NEW.日期字段 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
BEGIN
    UPDATE orderform SET 下单日期 = 下单日期 WHERE id = NEW.id;
END;

-- A yes/no value is stored as -1 (yes) or 0 (no), as Jet stores it: any other number written to a
-- yes/no column becomes -1, so that "= True" finds it.
CREATE TRIGGER orderform_yesno_on_update AFTER UPDATE OF 是否字段, 工序1, 工序2, 工序3, 工序4, 工序5, 工序6, 工序7, 工序8, 工序9 ON orderform
WHEN NEW.是否字段 NOT IN (0, -1) OR NEW.工序1 NOT IN (0, -1) OR NEW.工序2 NOT IN (0, -1) OR NEW.工序3 NOT IN (0, -1) OR NEW.工序4 NOT IN (0, -1) OR NEW.工序5 NOT IN (0, -1) OR NEW.工序6 NOT IN (0, -1) OR NEW.工序7 NOT IN (0, -1) OR NEW.工序8 NOT IN (0, -1) OR NEW.工序9 NOT IN (0, -1)
BEGIN
    UPDATE orderform SET
        是否字段 = CASE WHEN typeof(是否字段) IN ('integer', 'real') AND 是否字段 <> 0 THEN -1 ELSE 是否字段 END,
        工序1 = CASE WHEN typeof(工序1) IN ('integer', 'real') AND 工序1 <> 0 THEN -1 ELSE 工序1 END,
        工序2 = CASE WHEN typeof(工序2) IN ('integer', 'real') AND 工序2 <> 0 THEN -1 ELSE 工序2 END,
        工序3 = CASE WHEN typeof(工序3) IN ('integer', 'real') AND 工序3 <> 0 THEN -1 ELSE 工序3 END,
        工序4 = CASE WHEN typeof(工序4) IN ('integer', 'real') AND 工序4 <> 0 THEN -1 ELSE 工序4 END,
        工序5 = CASE WHEN typeof(工序5) IN ('integer', 'real') AND 工序5 <> 0 THEN -1 ELSE 工序5 END,
        工序6 = CASE WHEN typeof(工序6) IN ('integer', 'real') AND 工序6 <> 0 THEN -1 ELSE 工序6 END,
        工序7 = CASE WHEN typeof(工序7) IN ('integer', 'real') AND 工序7 <> 0 THEN -1 ELSE 工序7 END,
        工序8 = CASE WHEN typeof(工序8) IN ('integer', 'real') AND 工序8 <> 0 THEN -1 ELSE 工序8 END,
        工序9 = CASE WHEN typeof(工序9) IN ('integer', 'real') AND 工序9 <> 0 THEN -1 ELSE 工序9 END
    WHERE id = NEW.id;
END;

-- A new row goes through the trigger above.
CREATE TRIGGER orderform_yesno_on_insert AFTER INSERT ON orderform
WHEN NEW.是否字段 NOT IN (0, -1) OR NEW.工序1 NOT IN (0, -1) OR NEW.工序2 NOT IN (0, -1) OR NEW.工序3 NOT IN (0, -1) OR NEW.工序4 NOT IN (0, -1) OR NEW.工序5 NOT IN (0, -1) OR NEW.工序6 NOT IN (0, -1) OR NEW.工序7 NOT IN (0, -1) OR NEW.工序8 NOT IN (0, -1) OR NEW.工序9 NOT IN (0, -1)
BEGIN
    UPDATE orderform SET 是否字段 = 是否字段 WHERE id = NEW.id;
END;

-- Display settings of the order fields (and of the derived columns of abc).
CREATE TABLE FieldSet (
    id INTEGER PRIMARY KEY,
    Field_Name VARCHAR(50) COLLATE NOCASE,
    DispName VARCHAR(50) COLLATE NOCASE,
    IFDisp YESNO DEFAULT 0,
    show_order INTEGER,
    width INTEGER,
    Enable_dic YESNO DEFAULT 0,
    dic VARCHAR(255) COLLATE NOCASE
);

CREATE TRIGGER fieldset_yesno_on_update AFTER UPDATE OF IFDisp, Enable_dic ON FieldSet
WHEN NEW.IFDisp NOT IN (0, -1) OR NEW.Enable_dic NOT IN (0, -1)
BEGIN
    UPDATE FieldSet SET
        IFDisp = CASE WHEN typeof(IFDisp) IN ('integer', 'real') AND IFDisp <> 0 THEN -1 ELSE IFDisp END,
        Enable_dic = CASE WHEN typeof(Enable_dic) IN ('integer', 'real') AND Enable_dic <> 0 THEN -1 ELSE Enable_dic END
    WHERE id = NEW.id;
END;

-- A new row goes through the trigger above.
CREATE TRIGGER fieldset_yesno_on_insert AFTER INSERT ON FieldSet
WHEN NEW.IFDisp NOT IN (0, -1) OR NEW.Enable_dic NOT IN (0, -1)
BEGIN
    UPDATE FieldSet SET IFDisp = IFDisp WHERE id = NEW.id;
END;

-- Users of the board. 密码 is Base64 of the password's GBK bytes; 字段列表 the fields the user may edit.
CREATE TABLE qx (
    id INTEGER PRIMARY KEY,
    用户 VARCHAR(50) COLLATE NOCASE,
    密码 VARCHAR(100),
    字段列表 VARCHAR(1024) COLLATE NOCASE
);

-- The marquee text: row 1 is the only row used.
CREATE TABLE marquee (
    id INTEGER PRIMARY KEY,
    msg VARCHAR(1000)
);

-- Saved parameter queries of the data server (its stored procedures). sql_text is one statement in the
-- Access dialect with :name parameters; a call binds the caller's values by name. The declared type of a
-- parameter (a field type code) is optional: undeclared parameters are described with type 0.
CREATE TABLE stored_procedures (
    name VARCHAR(128) PRIMARY KEY COLLATE NOCASE,
    sql_text TEXT NOT NULL
);

CREATE TABLE stored_procedure_params (
    procedure_name VARCHAR(128) NOT NULL COLLATE NOCASE,
    param_name VARCHAR(128) NOT NULL COLLATE NOCASE,
    field_type INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (procedure_name, param_name)
);

-- abc: one row per order as the board shows it, with the derived columns.
--   完成数量  the recorded good quantity 合格数量; without one, the ordered quantity once step 9 is done, else 0
--   差额      订单数量 - 完成数量
--   完成率    100 * 完成数量 / 订单数量, within 0..100, 0 for an order quantity of 0
--   良率      100 * 合格数量 / (合格数量 + 不合格数量), 0 when nothing is recorded; 不良率 likewise
--   剩余天数  whole days from today to the delivery date (negative when overdue)
--   工序N_    100 when step N is done, else 0
CREATE VIEW abc AS
SELECT o.*,
    CAST(julianday(substr(o.交货日期, 1, 10)) - julianday('now', 'localtime', 'start of day') AS INTEGER) AS 剩余天数,
    (CASE WHEN o.合格数量 IS NOT NULL THEN o.合格数量 WHEN coalesce(o.工序9, 0) <> 0 THEN coalesce(o.订单数量, 0) ELSE 0 END) AS 完成数量,
    coalesce(o.订单数量, 0) - (CASE WHEN o.合格数量 IS NOT NULL THEN o.合格数量 WHEN coalesce(o.工序9, 0) <> 0 THEN coalesce(o.订单数量, 0) ELSE 0 END) AS 差额,
    CASE WHEN coalesce(o.订单数量, 0) <= 0 THEN 0.0
         ELSE round(min(100.0, max(0.0, 100.0 * (CASE WHEN o.合格数量 IS NOT NULL THEN o.合格数量 WHEN coalesce(o.工序9, 0) <> 0 THEN coalesce(o.订单数量, 0) ELSE 0 END) / o.订单数量)), 1) END AS 完成率,
    CASE WHEN (coalesce(o.合格数量, 0) + coalesce(o.不合格数量, 0)) <= 0 THEN 0.0
         ELSE round(min(100.0, max(0.0, 100.0 * coalesce(o.合格数量, 0) / (coalesce(o.合格数量, 0) + coalesce(o.不合格数量, 0)))), 1) END AS 良率,
    CASE WHEN (coalesce(o.合格数量, 0) + coalesce(o.不合格数量, 0)) <= 0 THEN 0.0
         ELSE round(min(100.0, max(0.0, 100.0 * coalesce(o.不合格数量, 0) / (coalesce(o.合格数量, 0) + coalesce(o.不合格数量, 0)))), 1) END AS 不良率,
    CASE WHEN o.工序1 <> 0 THEN 100 ELSE 0 END AS 工序1_,
    CASE WHEN o.工序2 <> 0 THEN 100 ELSE 0 END AS 工序2_,
    CASE WHEN o.工序3 <> 0 THEN 100 ELSE 0 END AS 工序3_,
    CASE WHEN o.工序4 <> 0 THEN 100 ELSE 0 END AS 工序4_,
    CASE WHEN o.工序5 <> 0 THEN 100 ELSE 0 END AS 工序5_,
    CASE WHEN o.工序6 <> 0 THEN 100 ELSE 0 END AS 工序6_,
    CASE WHEN o.工序7 <> 0 THEN 100 ELSE 0 END AS 工序7_,
    CASE WHEN o.工序8 <> 0 THEN 100 ELSE 0 END AS 工序8_,
    CASE WHEN o.工序9 <> 0 THEN 100 ELSE 0 END AS 工序9_
FROM orderform AS o;

-- The board can page by 完成数量, 差额 and 完成率, in either direction and with id last. These indexes hold
-- exactly the expressions of abc (an index entry ends with the row's id, ascending in both), so such a page
-- reads a few index entries instead of sorting every order.
-- 剩余天数 counts from today and cannot be indexed; a page sorted by it sorts all orders. Its order is not
-- the order of 交货日期 either: a delivery date that is no date ('soon', 45000, '2026-02-30') is stored as
-- written and gives null or a day that its text does not sort by.
CREATE INDEX orderform_by_done ON orderform ((CASE WHEN 合格数量 IS NOT NULL THEN 合格数量 WHEN coalesce(工序9, 0) <> 0 THEN coalesce(订单数量, 0) ELSE 0 END));
CREATE INDEX orderform_by_done_desc ON orderform ((CASE WHEN 合格数量 IS NOT NULL THEN 合格数量 WHEN coalesce(工序9, 0) <> 0 THEN coalesce(订单数量, 0) ELSE 0 END) DESC);
CREATE INDEX orderform_by_difference ON orderform ((coalesce(订单数量, 0) - (CASE WHEN 合格数量 IS NOT NULL THEN 合格数量 WHEN coalesce(工序9, 0) <> 0 THEN coalesce(订单数量, 0) ELSE 0 END)));
CREATE INDEX orderform_by_difference_desc ON orderform ((coalesce(订单数量, 0) - (CASE WHEN 合格数量 IS NOT NULL THEN 合格数量 WHEN coalesce(工序9, 0) <> 0 THEN coalesce(订单数量, 0) ELSE 0 END)) DESC);
CREATE INDEX orderform_by_rate ON orderform ((CASE WHEN coalesce(订单数量, 0) <= 0 THEN 0.0
         ELSE round(min(100.0, max(0.0, 100.0 * (CASE WHEN 合格数量 IS NOT NULL THEN 合格数量 WHEN coalesce(工序9, 0) <> 0 THEN coalesce(订单数量, 0) ELSE 0 END) / 订单数量)), 1) END));
CREATE INDEX orderform_by_rate_desc ON orderform ((CASE WHEN coalesce(订单数量, 0) <= 0 THEN 0.0
         ELSE round(min(100.0, max(0.0, 100.0 * (CASE WHEN 合格数量 IS NOT NULL THEN 合格数量 WHEN coalesce(工序9, 0) <> 0 THEN coalesce(订单数量, 0) ELSE 0 END) / 订单数量)), 1) END) DESC);

CREATE VIEW 总体统计 AS
SELECT coalesce(sum(订单数量), 0) AS 总订单数量,
       coalesce(sum(完成数量), 0) AS 总完成数量,
       CASE WHEN coalesce(sum(订单数量), 0) <= 0 THEN 0.0
            ELSE round(min(100.0, max(0.0, 100.0 * coalesce(sum(完成数量), 0) / coalesce(sum(订单数量), 0))), 1) END AS 完成率
FROM abc;

CREATE VIEW 统计_产线 AS
SELECT coalesce(产线, '') AS 产线, coalesce(sum(订单数量), 0) AS 总订单数量, coalesce(sum(完成数量), 0) AS 总完成数量
FROM abc GROUP BY coalesce(产线, '') COLLATE NOCASE ORDER BY 1;

CREATE VIEW 统计_型号 AS
SELECT coalesce(型号, '') AS 型号, coalesce(sum(订单数量), 0) AS 总订单数量, coalesce(sum(完成数量), 0) AS 总完成数量
FROM abc GROUP BY coalesce(型号, '') COLLATE NOCASE ORDER BY 1;

CREATE VIEW 统计_客户 AS
SELECT coalesce(客户, '') AS 客户, coalesce(sum(订单数量), 0) AS 总订单数量, coalesce(sum(完成数量), 0) AS 总完成数量
FROM abc GROUP BY coalesce(客户, '') COLLATE NOCASE ORDER BY 1;

-- 月份 is 'YYYY-MM'; 下单数量 counts orders by the month they were placed, 完成数量 by their delivery month.
CREATE VIEW 按月下单交付 AS
SELECT 月份, sum(下单) AS 下单数量, sum(完成) AS 完成数量
FROM (SELECT strftime('%Y-%m', 下单日期) AS 月份, coalesce(订单数量, 0) AS 下单, 0 AS 完成
      FROM abc WHERE 下单日期 IS NOT NULL
      UNION ALL
      SELECT strftime('%Y-%m', 交货日期), 0, 完成数量 FROM abc WHERE 交货日期 IS NOT NULL)
GROUP BY 月份 ORDER BY 月份;

-- Declared types of the computed view columns. SQLite keeps no type for a computed column; the database
-- layer reads this table so that clients, which type their fields from the column description, get the
-- same type whether the first row holds a value, a null or there is no row at all. A column name means
-- one type in every view.
CREATE TABLE view_column_types (
    view_name VARCHAR(64) NOT NULL COLLATE NOCASE,
    column_name VARCHAR(64) NOT NULL,
    declared_type VARCHAR(32) NOT NULL,
    PRIMARY KEY (view_name, column_name)
);

INSERT INTO view_column_types (view_name, column_name, declared_type) VALUES
    ('abc', '剩余天数', 'INTEGER'),
    ('abc', '完成数量', 'INTEGER'),
    ('abc', '差额', 'INTEGER'),
    ('abc', '完成率', 'FLOAT'),
    ('abc', '良率', 'FLOAT'),
    ('abc', '不良率', 'FLOAT'),
    ('abc', '工序1_', 'INTEGER'),
    ('abc', '工序2_', 'INTEGER'),
    ('abc', '工序3_', 'INTEGER'),
    ('abc', '工序4_', 'INTEGER'),
    ('abc', '工序5_', 'INTEGER'),
    ('abc', '工序6_', 'INTEGER'),
    ('abc', '工序7_', 'INTEGER'),
    ('abc', '工序8_', 'INTEGER'),
    ('abc', '工序9_', 'INTEGER'),
    ('总体统计', '总订单数量', 'INTEGER'),
    ('总体统计', '总完成数量', 'INTEGER'),
    ('总体统计', '完成率', 'FLOAT'),
    ('统计_产线', '产线', 'VARCHAR(50)'),
    ('统计_产线', '总订单数量', 'INTEGER'),
    ('统计_产线', '总完成数量', 'INTEGER'),
    ('统计_型号', '型号', 'VARCHAR(50)'),
    ('统计_型号', '总订单数量', 'INTEGER'),
    ('统计_型号', '总完成数量', 'INTEGER'),
    ('统计_客户', '客户', 'VARCHAR(60)'),
    ('统计_客户', '总订单数量', 'INTEGER'),
    ('统计_客户', '总完成数量', 'INTEGER'),
    ('按月下单交付', '月份', 'VARCHAR(7)'),
    ('按月下单交付', '下单数量', 'INTEGER'),
    ('按月下单交付', '完成数量', 'INTEGER');

-- Widths in pixels fit the widest sample value in 16 pt 宋体 (a date-time column: a full date with time of
-- day, 19 characters) or the caption in bold, whichever is wider, plus 20 px, rounded up to 10.
INSERT INTO FieldSet (id, Field_Name, DispName, IFDisp, show_order, width, Enable_dic, dic) VALUES
    (1, '订单编号', '订单编号', -1, 1, 250, 0, NULL),
    (2, '客户', '客户', -1, 2, 190, 0, NULL),
    (3, '下单日期', '下单日期', -1, 3, 250, 0, NULL),
    (4, '订单数量', '订单数量', -1, 4, 110, 0, NULL),
    (5, '交货日期', '交货日期', -1, 5, 250, 0, NULL),
    (6, '型号', '型号', -1, 6, 110, 0, NULL),
    (7, '紧急程度', '紧急程度', -1, 7, 110, -1, '普通,加急,特急'),
    (8, '备注', '备注', 0, 8, 150, 0, NULL),
    (9, '文本字段1', '批次', 0, 9, 110, 0, NULL),
    (10, '文本字段2', '文本字段2', 0, 10, 120, 0, NULL),
    (11, '文本字段3', '文本字段3', 0, 11, 120, 0, NULL),
    (12, '文本字段4', '文本字段4', 0, 12, 120, 0, NULL),
    (13, '整数字段', '整数字段', 0, 13, 110, 0, NULL),
    (14, '小数字段', '小数字段', 0, 14, 110, 0, NULL),
    (15, '日期字段', '日期字段', 0, 15, 250, 0, NULL),
    (16, '是否字段', '是否字段', 0, 16, 110, 0, NULL),
    (17, '图片字段', '图片', 0, 17, 80, 0, NULL),
    (18, '工序1', '下料', -1, 18, 70, 0, NULL),
    (19, '工序2', '冲压', -1, 19, 70, 0, NULL),
    (20, '工序3', '焊接', -1, 20, 70, 0, NULL),
    (21, '工序4', '打磨', -1, 21, 70, 0, NULL),
    (22, '工序5', '喷涂', -1, 22, 70, 0, NULL),
    (23, '工序6', '组装', -1, 23, 70, 0, NULL),
    (24, '工序7', '调试', -1, 24, 70, 0, NULL),
    (25, '工序8', '检验', -1, 25, 70, 0, NULL),
    (26, '工序9', '入库', -1, 26, 70, 0, NULL),
    (27, '产线', '产线', -1, 27, 90, -1, '一号线,二号线,三号线,四号线'),
    (28, '合格数量', '合格数量', 0, 28, 110, 0, NULL),
    (29, '不合格数量', '不合格数量', 0, 29, 130, 0, NULL),
    (30, '剩余天数', '剩余天数', -1, 30, 110, 0, NULL),
    (31, '完成数量', '完成数量', 0, 31, 110, 0, NULL),
    (32, '差额', '差额', 0, 32, 90, 0, NULL),
    (33, '完成率', '完成率', -1, 33, 90, 0, NULL),
    (34, '良率', '良率', 0, 34, 70, 0, NULL),
    (35, '不良率', '不良率', 0, 35, 90, 0, NULL);

-- The administrator: admin / 864.
INSERT INTO qx (id, 用户, 密码, 字段列表) VALUES (1, 'admin', 'ODY0', '');

INSERT INTO marquee (id, msg) VALUES (1, '');

-- The listener's demo store (relaystore.db, linked by cssodbc.udl): the
-- social-insurance tables it works on, holding the demo roster's people with
-- their photos still waiting ("0") and no photo row yet.
CREATE TABLE CC_AC01 (
    AAE135 VARCHAR(18),
    CC_AAC001 VARCHAR(20),
    AAC003 VARCHAR(50)
);

CREATE TABLE AC30 (
    AAC001 VARCHAR(20),
    BAZ001 VARCHAR(20),
    BAZ002 VARCHAR(20),
    BAZ003 VARCHAR(20),
    BAZ004 VARCHAR(20),
    BAC200 BLOB,
    BAC201 VARCHAR(20),
    BAC202 VARCHAR(20)
);

CREATE TABLE AZ20 (
    AAC001 VARCHAR(20),
    BAZ810 VARCHAR(1)
);

INSERT INTO CC_AC01 (AAE135, CC_AAC001, AAC003) VALUES
    ('110101199001011237', 'D0001', '张三'),
    ('110101198512315676', 'D0002', '李四'),
    ('110102197803150025', 'D0003', '王五'),
    ('110105199512120043', 'D0004', '赵六'),
    ('110108200002290012', 'D0005', '孙七');

INSERT INTO AZ20 (AAC001, BAZ810) VALUES
    ('D0001', '0'),
    ('D0002', '0'),
    ('D0003', '0'),
    ('D0004', '0'),
    ('D0005', '0');

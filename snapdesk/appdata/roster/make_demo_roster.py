#!/usr/bin/python3
# Writes the demo roster sourcedata/roster.dbf (run with Debian's python3-dbf):
# a Visual FoxPro free table in code page 936 with five people, keyed by
# their identity numbers.
import os
import dbf

here = os.path.dirname(os.path.abspath(__file__))
path = os.path.join(here, "sourcedata", "roster.dbf")
if os.path.exists(path):
    os.remove(path)

table = dbf.Table(path, "sfzh C(18); xm C(20); xb C(2); mz C(10); dw C(40)",
                  codepage="cp936", dbf_type="vfp")
table.open(dbf.READ_WRITE)
for row in [("110101199001011234", "张三", "男", "汉族", "第一车间"),
            ("11010119851231567X", "李四", "女", "汉族", "第一车间"),
            ("110102197803150021", "王五", "男", "回族", "第二车间"),
            ("110105199512120048", "赵六", "女", "满族", "后勤部"),
            ("110108200002290017", "孙七", "男", "汉族", "后勤部")]:
    table.append(row)
table.close()

#!/usr/bin/python3
# Writes the demo roster (run with Debian's python3-dbf): the Visual FoxPro
# free tables sourcedata/roster.dbf and sourcedata/zzetoc.dbf in code page
# 936. The roster has five people with an auto-numbered id, the person's
# columns the entry program edits, the entry time and the print stamps; the
# main program names photos by `sfzh` and stores each one in the image column
# `zp` (a general field, kept in roster.fpt). zzetoc maps each column to the caption
# the sheet printer and the entry program address it by.
import os
import struct
import dbf

here = os.path.dirname(os.path.abspath(__file__))
folder = os.path.join(here, "sourcedata")

# The person's columns, in the entry form's order, with their captions.
person = [
    ("shi", "市"), ("xq", "县区"), ("xz", "乡镇"), ("cz", "村庄"), ("xm", "姓名"),
    ("xb", "性别"), ("mz", "民族"), ("zjlx", "证件类型"), ("csrq", "出生日期"),
    ("zjhm", "身份证号"), ("zzyxq", "终止有效期"), ("hyzk", "婚姻状况"), ("yzbm", "邮政编码"),
    ("xzdz", "现住地址"), ("txdz", "通讯地址"), ("lxfs", "联系方式"), ("rylb", "人员类别"),
    ("dzyj", "电子邮件"), ("sbbh", "社保编号"), ("ryzt", "人员状态"), ("hkxz", "户口性质"),
    ("hkszd", "户口所在地"), ("hkszdxzqhm", "户口所在地行政区划码"), ("xzqhm", "行政区划码"),
    ("grbh", "个人编号"), ("gj", "国籍"), ("dwmc", "单位名称"), ("dwbm", "单位编码"),
    ("grsf", "个人身份"), ("whcd", "文化程度"), ("sxzy", "所学专业"), ("jhrxm", "监护人姓名"),
    ("jhgx", "监护关系"), ("jhrsfzh", "监护人身份证号"), ("jhrlxdh", "监护人联系电话"),
    ("dlrxm", "代理人姓名"), ("dlgx", "代理关系"), ("dlrsfzh", "代理人身份证号"),
    ("dlrlxdh", "代理人联系电话"), ("jbr", "经办人"), ("jbdw", "经办单位"), ("sldw", "受理单位"),
]
# The identity card's issuing office and the start of its validity, which the
# sheet's card copy shows beside the end of the validity (zzyxq).
card = [("qfjg", "签发机关"), ("qsyxq", "起始有效期")]
# The field map: its 49 entries, entry 0 the id and entry 46 the print count
# (both numeric). The card print's work unit `dw` is no column the two
# programs address.
field_map = ([("id", "编号")] + person +
             [("lrsj", "录入时间"), ("sfzh", "公民身份号码"), ("dysj", "打印时间"), ("dycs", "打印次数")] + card)
assert len(field_map) == 49 and field_map[46] == ("dycs", "打印次数")

people = [
    {"sfzh": "110101199001011237", "xm": "张三", "xb": "男", "mz": "汉", "csrq": "1990-01-01", "dw": "第一车间"},
    {"sfzh": "110101198512315676", "xm": "李四", "xb": "女", "mz": "汉", "csrq": "1985-12-31", "dw": "第一车间"},
    {"sfzh": "110102197803150025", "xm": "王五", "xb": "男", "mz": "回", "csrq": "1978-03-15", "dw": "第二车间"},
    {"sfzh": "110105199512120043", "xm": "赵六", "xb": "女", "mz": "满", "csrq": "1995-12-12", "dw": "后勤部"},
    {"sfzh": "110108200002290012", "xm": "孙七", "xb": "男", "mz": "汉", "csrq": "2000-02-29", "dw": "后勤部"},
]


def fresh(name):
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    return path


roster_path = fresh("roster.dbf")
fresh("roster.fpt")
spec = ["id I"] + ["%s C(50)" % column for column, _ in person]
spec += ["lrsj C(20)", "dysj C(20)", "dycs N(5,0)", "sfzh C(18)", "dw C(40)", "zp G"]
spec += ["%s C(50)" % column for column, _ in card]
roster = dbf.Table(roster_path, "; ".join(spec), codepage="cp936", dbf_type="vfp")
roster.open(dbf.READ_WRITE)
for number, p in enumerate(people, start=1):
    row = dict(p, id=number, zjhm=p["sfzh"], zjlx="身份证", gj="中国", dycs=0)
    roster.append(row)
roster.close()

# python3-dbf writes a plain integer id; the entry program adds people, so it
# becomes the table's auto-numbered column: next value 6, step 1.
with open(roster_path, "r+b") as f:
    header = bytearray(f.read(32 + 32))
    assert header[32:34].upper() == b"ID" and header[32 + 11:32 + 12] == b"I"
    f.seek(0)
    f.write(b"\x31")
    f.seek(32 + 18)
    f.write(bytes([0x0C]) + struct.pack("<I", len(people) + 1) + bytes([1]))

zzetoc = dbf.Table(fresh("zzetoc.dbf"), "ef C(20); cf C(20)", codepage="cp936", dbf_type="vfp")
zzetoc.open(dbf.READ_WRITE)
for ef, cf in field_map:
    zzetoc.append((ef, cf))
zzetoc.close()

#!/usr/bin/env python3
# Writes the hostile seeds of fuzz_bill into seeds/fuzz_bill/: workbooks
# padded to a far column, shared-string bombs, a CSV row of many thousand
# fields, and bank statements without a header row. Each stays below the
# fuzzer's input length, and inflates far beyond it. Run from this folder.
import zipfile

OUT = "seeds/fuzz_bill/"
WECHAT = ["交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "支付方式", "当前状态", "交易单号", "商户单号", "备注"]


def workbook(name, sheet, shared=None):
    with zipfile.ZipFile(OUT + name, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr("xl/workbook.xml", '<workbook><sheets><sheet name="s" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>')
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", shared)
        z.writestr("xl/worksheets/sheet1.xml", sheet)


def inline(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, text)


def col(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s


header = "".join(inline(col(i) + "1", h) for i, h in enumerate(WECHAT))
line = ["2024-03-02 08:05:10", "商户消费", "早点铺子", "豆浆", "支出", "¥8.50", "零钱", "支付成功", "4200001", "/", "/"]
data = "".join(inline(col(i) + "2", v) for i, v in enumerate(line))

# One cell in column IV on every row after a real bill.
rows = ['<row r="1">%s</row><row r="2">%s</row>' % (header, data)]
rows += ['<row r="%d"><c r="IV%d"><v>1</v></c></row>' % (r, r) for r in range(3, 40003)]
workbook("wide_rows.xlsx", "<worksheet><sheetData>%s</sheetData></worksheet>" % "".join(rows))

# Column IV before any header: the header is looked for among the first rows only.
rows = ['<row r="%d"><c r="IV%d"><v>1</v></c></row>' % (r, r) for r in range(1, 40001)]
rows += ['<row r="40001">%s</row>' % header.replace('1"', '40001"')]
workbook("wide_rows_no_header.xlsx", "<worksheet><sheetData>%s</sheetData></worksheet>" % "".join(rows))

# Many shared strings, none used.
shared = "<sst>" + "<si><t>x</t></si>" * 300000 + "</sst>"
rows = ['<row r="1">%s</row><row r="2">%s</row>' % (header, data)]
workbook("shared_many.xlsx", "<worksheet><sheetData>%s</sheetData></worksheet>" % "".join(rows), shared)

# One long shared string, named by every cell of many rows.
shared = "<sst><si><t>" + "账" * 200000 + "</t></si></sst>"
rows = ['<row r="1">%s</row>' % header]
rows += ['<row r="%d">%s</row>' % (r, "".join('<c r="%s%d" t="s"><v>0</v></c>' % (col(i), r) for i in range(11))) for r in range(2, 2000)]
workbook("shared_long.xlsx", "<worksheet><sheetData>%s</sheetData></worksheet>" % "".join(rows), shared)

# A CSV bill with one row of 30 000 fields after its header.
text = ",".join(WECHAT) + "\n" + ",".join(line) + "\n" + "," * 30000 + "x\n"
open(OUT + "wide_row.csv", "wb").write(text.encode("utf-8"))

# Bank statements: a direction column, day-first dates, and no header row.
open(OUT + "bank_direction.csv", "wb").write(
    "交易日期,摘要,借贷标志,交易金额,余额,交易状态\n05/03/2024,消费,借,CNY 12.50,100.00,成功\n06/03/2024,工资,贷,(3.00),103.00,失败\n".encode("gb18030"))
open(OUT + "bank_no_header.csv", "wb").write(
    "2024-03-05,支,12.50,早点铺子\n2024-03-06,收,8000.00,工资\n12/28,支,3.00,年底\n".encode("utf-8"))

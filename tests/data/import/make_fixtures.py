#!/usr/bin/env python3
# Writes the bill fixtures of the import tests. Every name, account and number
# in them is invented. Run from this folder; the outputs are committed.
import zipfile

# --- Alipay: GBK, CR LF, preamble, dashed title line, padded fields, order
# numbers followed by a tab, a trailing comma.
alipay_pre = """------------------------------------------------------------------------------------
导出信息：
姓名：测试用户甲
支付宝账户：test***@example.com
起始时间：[2024-03-01 00:00:00]    终止时间：[2024-03-31 23:59:59]
导出交易类型：[全部]
导出时间：[2024-04-01 10:00:00]
共9笔记录
收入：1笔 5000.00元
支出：4笔 183.70元
不计收支：4笔 1050.00元

特别提示：
1.本回单内容可表明支付宝受理了相关交易，不代表交易已经成功。
2.本回单仅供参考。

------------------------------------------------------------------------------------电子客户回单------------------------------------------------------------------------------------"""
alipay_header = ["交易时间", "交易分类", "交易对方", "对方账号", "商品说明", "收/支", "金额", "收/付款方式", "交易状态", "交易订单号", "商家订单号", "备注"]
alipay_rows = [
    ["2024-03-02 12:01:02", "餐饮美食", "好味小馆", "hw***@example.com", "午餐套餐", "支出", "35.50", "交通银行信用卡(7449)", "交易成功", "2024030222001400000001", "M20240302000001", ""],
    ["2024-03-03 09:15:00", "日用百货", "便民超市", "bm***@example.com", "\"纸巾,牙膏\"", "支出", "48.20", "余额宝", "交易成功", "2024030322001400000002", "M20240303000002", ""],
    ["2024-03-04 18:30:45", "交通出行", "城市出行", "cs***@example.com", "打车费", "支出", "22.00", "招商银行储蓄卡(1234)", "交易关闭", "2024030422001400000003", "M20240304000003", ""],
    ["2024-03-05 20:00:00", "服饰装扮", "衣衫小铺", "ys***@example.com", "衬衫", "支出", "128.00", "花呗", "交易成功", "2024030522001400000004", "M20240305000004", ""],
    ["2024-03-06 10:00:00", "退款", "衣衫小铺", "ys***@example.com", "退款-衬衫", "不计收支", "128.00", "花呗", "退款成功", "2024030522001400000004_R1", "M20240305000004", ""],
    ["2024-03-07 08:00:00", "投资理财", "余额宝", "", "余额宝-自动转入", "不计收支", "1000.00", "招商银行储蓄卡(1234)", "交易成功", "2024030722001400000006", "", ""],
    ["2024-03-08 21:10:00", "信用借还", "交通银行", "", "信用卡还款", "不计收支", "50.00", "余额宝", "还款成功", "2024030822001400000007", "", ""],
    ["2024-03-10 09:00:00", "转账红包", "测试公司财务", "cw***@example.com", "三月工资", "收入", "5000.00", "余额", "交易成功", "2024031022001400000008", "", "工资"],
    ["2024-03-11 13:00:00", "餐饮美食", "好味小馆", "hw***@example.com", "晚餐", "支出", "12.3x", "余额", "交易成功", "2024031122001400000009", "M20240311000009", ""],
]


def pad(f, width=0):
    return f + " " * max(0, width - len(f))


def alipay_line(fields):
    out = []
    for i, f in enumerate(fields):
        v = f
        if i in (9, 10) and f:
            v = f + "\t"          # order numbers end in a tab
        out.append(pad(v, 8) if i < 9 else v)
    return ",".join(out) + ","  # trailing comma


lines = alipay_pre.split("\n") + [",".join(pad(h, 6) for h in alipay_header) + ","] + [alipay_line(r) for r in alipay_rows]
open("alipay.csv", "wb").write(("\r\n".join(lines) + "\r\n").encode("gb18030"))

# --- WeChat Pay CSV: UTF-8 with a BOM, a preamble of 16 lines, "¥" amounts,
# "/" for empty, neutral lines with "/" in 收/支, an unquoted field holding a
# double quote, a quoted field with a comma.
wechat_pre = """微信支付账单明细,,,,,,,,
微信昵称：[测试用户乙],,,,,,,,
起始时间：[2024-03-01 00:00:00] 终止时间：[2024-03-31 23:59:59],,,,,,,,
导出类型：[全部],,,,,,,,
导出时间：[2024-04-01 10:00:00],,,,,,,,
,,,,,,,,
共9笔记录,,,,,,,,
收入：1笔 ¥200.00,,,,,,,,
支出：4笔 ¥170.46,,,,,,,,
中性交易：2笔 ¥600.10,,,,,,,,
注：,,,,,,,,
1. 充值/提现/理财通购买/零钱通存取/信用卡还款等交易，将计入中性交易,,,,,,,,
2. 本明细仅展示当前账单中的交易，不包括已删除的记录,,,,,,,,
3. 本明细仅供个人对账使用,,,,,,,,
,,,,,,,,
----------------------微信支付账单明细列表--------------------,,,,,,,,"""
wechat_header = "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注"
wechat_rows = [
    '2024-03-02 08:05:10,商户消费,早点铺子,豆浆油条,支出,¥8.50,零钱,支付成功,4200000001202403020000000001\t,10000000000000000001\t,/',
    '2024-03-03 12:30:00,商户消费,果蔬店,5斤"红富士"苹果,支出,¥28.16,招商银行(1234),支付成功,4200000002202403030000000002\t,10000000000000000002\t,/',
    '2024-03-04 19:00:00,扫二维码付款,"小吃,饮品",/,支出,¥33.80,零钱,支付成功,4200000003202403040000000003\t,10000000000000000003\t,/',
    '2024-03-05 09:00:00,零钱充值,招商银行(1234),/,/,¥500.00,招商银行(1234),充值完成,4200000004202403050000000004\t,/,/',
    '2024-03-06 10:00:00,零钱提现,招商银行(1234),/,/,¥100.10,招商银行(1234),提现已到账,4200000005202403060000000005\t,/,服务费¥0.10',
    '2024-03-07 18:00:00,微信红包,测试好友丙,/,收入,¥200.00,/,已存入零钱,1000000006202403070000000006\t,/,/',
    '2024-03-08 11:00:00,商户消费,网上书店,编程入门,支出,¥100.00,招商银行信用卡(5678),已全额退款,4200000007202403080000000007\t,10000000000000000007\t,/',
    '2024-03-09 11:00:00,网上书店-退款,网上书店,退款-编程入门,收入,¥100.00,招商银行信用卡(5678),已退款,5000000008202403090000000008\t,10000000000000000007\t,/',
    '2024-03-10 15:00:00,商户消费,停车场,停车费,支出,¥10.00,零钱,支付失败,4200000009202403100000000009\t,10000000000000000009\t,/',
]
text = "\n".join(wechat_pre.split("\n") + [wechat_header] + wechat_rows) + "\n"
open("wechat.csv", "wb").write("\ufeff".encode("utf-8") + text.encode("utf-8"))

# --- WeChat Pay XLSX with the same columns: shared strings, an inline string,
# the time of one line as a spreadsheet serial number.
def col(i):
    return chr(ord("A") + i)


shared = []
def sidx(s):
    if s not in shared:
        shared.append(s)
    return shared.index(s)


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


xlsx_rows = [["微信支付账单明细"], ["微信昵称：[测试用户乙]"], ["起始时间：[2024-03-01 00:00:00] 终止时间：[2024-03-31 23:59:59]"], [],
             ["----------------------微信支付账单明细列表--------------------"],
             wechat_header.split(","),
             ["2024-03-02 08:05:10", "商户消费", "早点铺子", "豆浆油条", "支出", "¥8.50", "零钱", "支付成功", "4200000001202403020000000001", "10000000000000000001", "/"],
             [45354.5, "商户消费", "果蔬店 & 小卖部", "苹果<特价>", "支出", "¥28.16", "招商银行(1234)", "支付成功", "4200000002202403030000000002", "10000000000000000002", "/"],
             ["2024-03-05 09:00:00", "零钱充值", "招商银行(1234)", "/", "/", "¥500.00", "招商银行(1234)", "充值完成", "4200000004202403050000000004", "/", "/"]]
sheet = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
         '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
for r, row in enumerate(xlsx_rows, start=1):
    if not row:
        continue
    cells = []
    for c, v in enumerate(row):
        ref = f"{col(c)}{r}"
        if isinstance(v, float):
            cells.append(f'<c r="{ref}" s="1"><v>{v}</v></c>')
        elif r == 7 and c == 3:
            cells.append(f'<c r="{ref}" t="inlineStr"><is><t>{esc(v)}</t></is></c>')
        else:
            cells.append(f'<c r="{ref}" t="s"><v>{sidx(v)}</v></c>')
    sheet.append(f'<row r="{r}">' + "".join(cells) + "</row>")
sheet.append("</sheetData></worksheet>")
sst = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
       f'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="{len(shared)}" uniqueCount="{len(shared)}">']
for i, s in enumerate(shared):
    if i % 7 == 3:  # some strings as rich-text runs
        half = len(s) // 2
        sst.append(f"<si><r><t>{esc(s[:half])}</t></r><r><t>{esc(s[half:])}</t></r></si>")
    else:
        sst.append(f"<si><t>{esc(s)}</t></si>")
sst.append("</sst>")
with zipfile.ZipFile("wechat.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
    z.writestr("xl/workbook.xml", '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="账单" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/bill.xml"/></Relationships>')
    z.writestr("xl/worksheets/bill.xml", "".join(sheet))
    z.writestr("xl/sharedStrings.xml", "".join(sst))

# --- A bank statement: GBK, a preamble, separate income and expense columns,
# no transaction numbers on two lines, one amount that is no number, a total.
bank = """测试银行借记卡交易明细
账号：6222000000001234,户名：测试用户甲
起止日期：2024-03-01至2024-03-31
交易日期,摘要,收入金额,支出金额,余额,对方户名,流水号
2024-03-01,工资,8000.00,,8000.00,测试公司,B0001
2024-03-02,消费,,66.00,7934.00,好味小馆,
2024-03-03,消费,,15.00,7919.00,早点铺子,
2024-03-03,消费,,15.00,7904.00,早点铺子,
2024-03-04,消费,,12.x0,7892.00,果蔬店,B0005
合计,,8000.00,108.00,,,
"""
open("bank.csv", "wb").write(bank.replace("\n", "\r\n").encode("gb18030"))

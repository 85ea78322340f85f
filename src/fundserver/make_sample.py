#!/usr/bin/env python3
"""Writes the fund server's sample data set into sample/.

Every fund here is invented: the codes start with 99 and every name with
"示例" (sample), so nobody takes them for real funds. The data is made from a
fixed seed, so running this again gives the same files.
"""
import datetime
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "sample")
LIST_DATE = datetime.date(2026, 12, 11)
DAYS = 130  # trading days of history per fund

KINDS = [
    ("股票", ["晨光成长", "远山价值精选", "松涛红利", "启明消费", "云帆科技创新", "清泉医疗健康", "长河蓝筹", "北辰新能源"], 0.018),
    ("混合", ["和风平衡", "晴川灵活配置", "鹿鸣稳进", "青岚优选", "星河动力", "兰亭均衡", "锦程回报", "竹溪价值"], 0.011),
    ("债券", ["安澜纯债", "白鹭信用", "静湖增利", "玉泉短债", "长林双利", "秋水稳健", "鸿雁转债", "春晖收益"], 0.002),
    ("保本", ["守望", "磐石", "金盾", "安泰", "稳舟", "厚土", "宁远", "恒久"], 0.0015),
    ("货币", ["清流", "细水", "滴翠", "朝露", "碧波", "涓涓", "甘霖", "润泽"], 0.0),
]


def trading_days(end, n):
    days, d = [], end
    while len(days) < n:
        if d.weekday() < 5:
            days.append(d)
        d -= datetime.timedelta(days=1)
    return days  # newest first


def pct(x):
    return "%.2f%%" % (x * 100)


def main():
    rnd = random.Random(20261211)
    days = trading_days(LIST_DATE, DAYS)
    funds = []  # (code, name, kind index, history newest first [(date, nav, dayreturn)])
    code = 990001
    for k, (suffix, names, vol) in enumerate(KINDS):
        for base in names:
            name = "示例" + base + ("货币" if suffix == "货币" else suffix)
            if suffix == "保本":
                name = "示例" + base + "保本混合"
            navs = []
            nav = round(rnd.uniform(0.85, 2.6), 4) if vol else 1.0
            drift = rnd.uniform(-0.0004, 0.0009)
            for _ in days:  # oldest to newest, built backwards below
                navs.append(nav)
                if vol:
                    nav = max(0.3, round(nav * (1 + drift + rnd.gauss(0, vol)), 4))
            navs.reverse()  # navs[0] is the newest
            hist = []
            for i, d in enumerate(days):
                prev = navs[i + 1] if i + 1 < len(navs) else navs[i]
                ret = (navs[i] / prev - 1) if vol else rnd.uniform(0.00004, 0.00008)
                hist.append((d, navs[i], ret))
            funds.append(("%06d" % code, name, k, hist))
            code += 1

    os.makedirs(os.path.join(OUT, "fundnet"), exist_ok=True)
    with open(os.path.join(OUT, "date.xml"), "w", encoding="utf-8", newline="") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\r\n<fundlist><date>%s</date></fundlist>\r\n' % LIST_DATE)

    def line(f, ret):
        return '"%s";"%s";"%.4f";"%s"\r\n' % (f[0], f[1], f[3][0][1], pct(ret))

    def ret_over(f, n):
        h = f[3]
        return h[0][1] / h[min(n, len(h) - 1)][1] - 1 if f[2] != 4 else sum(r for _, _, r in h[:n])

    lists = {k: [fd for fd in funds if fd[2] == k] for k in range(5)}
    lists[5] = list(funds)
    lists[6] = sorted(funds, key=lambda fd: -fd[3][0][2])[:20]
    lists[7] = sorted(funds, key=lambda fd: -ret_over(fd, 63))[:20]
    lists[8] = sorted(funds, key=lambda fd: -ret_over(fd, 126))[:20]
    for n in range(9):
        with open(os.path.join(OUT, "fundlist%d.csv" % n), "w", encoding="utf-8", newline="") as f:
            for fd in lists[n]:
                ret = ret_over(fd, 63) if n == 7 else ret_over(fd, 126) if n == 8 else fd[3][0][2]
                f.write(line(fd, ret))

    for fd in funds:
        parts = ['<?xml version="1.0" encoding="UTF-8"?>\r\n<fundnet><count>%d</count>\r\n' % len(fd[3])]
        for i, (d, nav, ret) in enumerate(fd[3]):
            parts.append("<NET%d><DATE>%s</DATE><FUNDNET>%.4f</FUNDNET><DAYRETURNS>%s</DAYRETURNS></NET%d>\r\n"
                         % (i, d, nav, pct(ret), i))
        parts.append("</fundnet>\r\n")
        with open(os.path.join(OUT, "fundnet", fd[0] + ".xml"), "w", encoding="utf-8", newline="") as f:
            f.write("".join(parts))


if __name__ == "__main__":
    main()

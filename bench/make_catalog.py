#!/usr/bin/env python3
"""Writes a deterministic CP932 catalog of N records and its UTF-8 twin.

    make_catalog.py N OUT_DIR

writes OUT_DIR/N/quorvelitiran.csv (CP932, CRLF, what the program reads) and
OUT_DIR/N/twin-utf8.csv (the same text in UTF-8, for tools that read no Shift-JIS).

Group codes come in runs of 1 to 5 records; titles have 6 to 40 characters and remarks
30 to 60, mixing kanji, hiragana, full- and half-width katakana, ASCII, full-width Latin
letters and U+3000; every relative path fits in 31 columns. Two words are planted for the
benchmark keywords: 鬱蒼 in about one record in 2,000, and "file" in about one record in
four, about a quarter of those written full-width (ｆｉｌｅ, ＦＩＬＥ) so that only a search that
folds widths finds them.
"""
import os
import random
import sys

KANJI = "日本語資料会議報告書予定表年度学校教室職員生徒保護者連絡案内申請届出研修情報安全管理" \
        "規程手順作成確認提出期限変更更新一覧番号分類名称内容備考図書館体育祭文化祭入学卒業式"
HIRAGANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KATAKANA = "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴパピプペポ"
HALF_KATAKANA = "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝﾞﾟ"
ASCII = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.()"
FULL_LATIN = "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ０１２３４５６７８９"
POOLS = [KANJI] * 4 + [HIRAGANA] * 3 + [KATAKANA] * 2 + [HALF_KATAKANA, ASCII, ASCII, FULL_LATIN]
FOLDERS = ["Docs", "Forms", "Report", "Minutes", "Library", "Events", "Manual", "資料", "案内",
           "ﾏﾆｭｱﾙ", "Archive", "Data"]
EXTENSIONS = [".txt", ".pdf", ".html", ".doc", ".xls"]


def text(rng, low, high):
    length = rng.randint(low, high)
    out = []
    while len(out) < length:
        pool = rng.choice(POOLS)
        for _ in range(rng.randint(1, 6)):
            out.append(rng.choice(pool))
        if rng.random() < 0.08:
            out.append("\u3000")
    return "".join(out[:length])


def plant(rng, words):
    """The word to plant in this record, if any."""
    roll = rng.random()
    if roll < 0.0005:
        return "鬱蒼"
    if roll < 0.2505:
        return rng.choice(words)
    return None


def main():
    count = int(sys.argv[1])
    out_dir = os.path.join(sys.argv[2], str(count))
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(932)
    file_words = ["file"] * 6 + ["File", "FILE", "ｆｉｌｅ", "ＦＩＬＥ", "Ｆｉｌｅ"]
    group = 0
    left_in_run = 0
    # Written as it is made: the catalog of 10,000,000 records does not fit in memory as text.
    with open(os.path.join(out_dir, "quorvelitiran.csv"), "wb") as sjis, \
            open(os.path.join(out_dir, "twin-utf8.csv"), "wb") as twin:
        batch = []
        for index in range(count):
            if left_in_run == 0:
                group += 1
                left_in_run = rng.randint(1, 5)
                folder = rng.choice(FOLDERS) + str(group % 1000)
            left_in_run -= 1
            name = "f%d%s" % (index, rng.choice(EXTENSIONS))
            title = text(rng, 6, 40)
            remarks = text(rng, 30, 60)
            word = plant(rng, file_words)
            if word:
                at = rng.randrange(len(remarks))
                remarks = (remarks[:at] + word + remarks[at:])[:60 + len(word)]
            code = "%d%s" % (group % 10, folder)
            assert len((folder + "\\" + name).encode("cp932")) <= 31
            batch.append('%s,%s,"%s","%s"\r\n' % (code, name, title, remarks))
            if len(batch) == 10000 or index == count - 1:
                chunk = "".join(batch)
                sjis.write(chunk.encode("cp932"))
                twin.write(chunk.encode("utf-8"))
                batch = []


if __name__ == "__main__":
    main()

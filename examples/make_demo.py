#!/usr/bin/env python3
"""Writes examples/demo: a small CP932 catalog and every entry file it names.

Run it after changing the records below; the written files are committed.
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "demo")

# GroupCode, FileName, Title, Remarks. The first character of a group code is a sort
# key; the next ten name the folder.
RECORDS = [
    ("1Guide", "intro.txt", "はじめにお読みください", "このメニューの使い方と、収録されている資料の一覧です。"),
    ("1Guide", "usage.html", "ｶﾀﾛｸﾞの使い方", "キーワードで検索し、行をダブルクリックするとファイルが開きます。"),
    ("1Guide", "faq.txt", "よくある質問（ＦＡＱ）", "ファイルが開かないときは、関連付けを確認してください。"),
    ("2Forms", "kyuka.pdf", "休暇申請書", "年次有給休暇・特別休暇の申請に使います。PDF形式。"),
    ("2Forms", "shutcho.pdf", "出張届", "出張の一週間前までに所属長へ提出してください。"),
    ("2Forms", "kotsuhi.txt", "交通費精算書", "領収書を添えて経理課へ。ｴｸｾﾙ版もあります。"),
    ("3Events", "nenkan.html", "年間行事予定表", "入学式、運動会、文化祭、卒業式の日程です。"),
    ("3Events", "bunkasai.txt", "文化祭のお知らせ", "１１月３日（金）・４日（土）に開催します。"),
    ("3Events", "undokai.txt", "運動会実施要項", "雨天の場合は翌日に延期します。"),
    ("4Library", "riyou.txt", "図書室の利用案内", "貸出は一人３冊まで、期間は２週間です。"),
    ("4Library", "shinkan.html", "新着図書リスト", "今月入った本の一覧（ＨＴＭＬ）。"),
    ("5案内", "校内図.txt", "校内案内図", "各教室・職員室・保健室の場所を示します。"),
    ("5案内", "避難経路.txt", "避難経路と集合場所", "地震・火災のときの避難経路です。必ず確認してください。"),
    ("6Reports", "gijiroku.txt", "職員会議 議事録", "４月定例会の議事録です。"),
    ("6Reports", "kenshu.pdf", "研修資料（前期, 後期）", "ＰＣ研修・情報セキュリティ研修の資料をまとめました。"),
    ("6Reports", "anketo.txt", "保護者アンケート集計結果", "回答数２１８件。ご協力ありがとうございました。"),
    ("7Manual", "pc.pdf", "ＰＣ操作マニュアル", "Windows と Linux の基本操作、プリンターの設定。"),
    ("7Manual", "network.txt", "校内ネットワークの使い方", "無線LANへの接続方法とパスワードの扱い。"),
    ("8Misc", "renraku.txt", "緊急連絡網", "個人情報を含みます。取り扱いに注意してください。"),
    ("8Misc", "readme.txt", "このＣＤについて", "作成：総務課　２０２４年４月版"),
]


def quoted(text):
    return '"' + text + '"'


def pdf(title):
    """A one-page PDF with one line of text."""
    stream = f"BT /F1 18 Tf 72 720 Td ({title}) Tj ET".encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length " + str(len(stream)).encode() + b" >>\nstream\n" + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


def main():
    if os.path.isdir(DEMO):
        shutil.rmtree(DEMO)
    os.makedirs(DEMO)
    lines = []
    for group, name, title, remarks in RECORDS:
        # Titles and remarks are quoted, as a spreadsheet writes them; a comma may stand inside.
        lines.append(",".join([group, name, quoted(title), quoted(remarks)]))
        folder = os.path.join(DEMO, group[1:11])
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        if name.endswith(".pdf"):
            data = pdf(name)
        elif name.endswith(".html"):
            data = (f"<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                    f"<title>{title}</title></head>\n<body><h1>{title}</h1>\n<p>{remarks}</p>"
                    f"</body></html>\n").encode("utf-8")
        else:
            data = f"{title}\n\n{remarks}\n".encode("utf-8")
        with open(path, "wb") as f:
            f.write(data)
    with open(os.path.join(DEMO, "quorvelitiran.csv"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp932"))


if __name__ == "__main__":
    main()

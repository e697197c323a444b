#!/usr/bin/env python3
"""Writes becky/User3/InBox.mbx: received mail as Becky! stores it, still
MIME encoded (ISO-2022-JP, base64, quoted-printable, multipart), for the
decoding option (boxferry-convert --decode 1). Every message is made up for
this project."""
import base64
import os
import quopri

HERE = os.path.dirname(os.path.abspath(__file__))


def sjis_to_jis(lead, trail):
    """A code page 932 double-byte code as a JIS row/cell pair (arithmetic)."""
    row = (lead - 0x81 if lead < 0xA0 else lead - 0xC1) * 2 + 0x21
    if trail >= 0x9F:
        return row + 1, trail - 0x7E
    return row, trail - (0x1F if trail < 0x7F else 0x20)


def iso2022jp(text):
    """ISO-2022-JP as Windows mailers write it: the NEC rows included, taken
    through code page 932 arithmetically, half-width katakana as ESC ( I."""
    out, mode = bytearray(), "ascii"
    for ch in text:
        raw = ch.encode("cp932")
        if len(raw) == 1 and raw[0] < 0x80:
            want, data = "ascii", raw
        elif len(raw) == 1:
            want, data = "kana", bytes([raw[0] - 0x80])
        else:
            want, data = "jis", bytes(sjis_to_jis(raw[0], raw[1]))
        if want != mode:
            out += {"ascii": b"\x1b(B", "kana": b"\x1b(I", "jis": b"\x1b$B"}[want]
            mode = want
        out += data
    if mode != "ascii":
        out += b"\x1b(B"
    return bytes(out)


def word(text, charset="ISO-2022-JP", kind="B"):
    data = iso2022jp(text) if charset == "ISO-2022-JP" else text.encode(charset)
    if kind == "B":
        return "=?%s?B?%s?=" % (charset, base64.b64encode(data).decode())
    q = "".join("_" if b == 0x20 else chr(b) if 0x21 <= b < 0x7F and chr(b) not in "=?_" else
                "=%02X" % b for b in data)
    return "=?%s?Q?%s?=" % (charset, q)


def b64(data):
    text = base64.b64encode(data).decode()
    return [text[i:i + 76] for i in range(0, len(text), 76)]


def lines(text):
    return text.split("\n")


def jis_lines(text):
    return [iso2022jp(line) for line in text.split("\n")]


messages = []

# 1: ISO-2022-JP subject and body with the NEC row characters, a weekday
# and a comment in the Date line.
messages.append([
    "From: %s <sato@example.jp>" % word("佐藤"),
    "To: suzuki@example.com",
    "Date: Tue, 22 Aug 2000 14:03:09 +0900 (JST)",
    "Subject: %s" % word("週次報告（第３４週）"),
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=ISO-2022-JP",
    "Content-Transfer-Encoding: 7bit",
    "",
    *jis_lines("鈴木さん\n\n今週の報告です。\n① 見積書を㈱山田商店に送付\n② 仕様書№12を改訂\n"
               "ｶﾀｶﾅもこのとおり。\n\n佐藤"),
])

# 2: a subject folded over three lines, Q in UTF-8 and B in ISO-2022-JP; a
# base64 body in UTF-8.
messages.append([
    "From: Hanako Suzuki <suzuki@example.com>",
    "To: sato@example.jp",
    "Date: Wed, 23 Aug 2000 9:15 +0900",
    "Subject: Re: %s" % word("週次報告", "UTF-8", "Q"),
    "\t%s" % word("（第３４週）"),
    " [review]",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=\"utf-8\"",
    "Content-Transfer-Encoding: base64",
    "",
    *b64("佐藤さん\r\n\r\n報告ありがとうございます。\r\n€ と ☃ はコードページ932にありません。\r\n"
         .encode("utf-8")),
])

# 3: quoted-printable with soft line breaks, a malformed "=", and a body line
# that starts with a dot (stored with a second dot).
messages.append([
    "From: news@example.org",
    "Date: 24 AUG 2000 18:00:00 GMT",
    "Subject: =?iso-8859-1?q?Caf=E9_news?=",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=ISO-8859-1",
    "Content-Transfer-Encoding: quoted-printable",
    "",
    "Caf=E9 au lait, cr=E8me br=FBl=E9e: one long line that the sender broke =",
    "with a soft line break.",
    "A malformed =ZZ stays as written.",
    "..profile and .rc files",
])

# 4: multipart/alternative, plain and HTML: the plain part is taken.
messages.append([
    "From: shop@example.jp",
    "Date: Fri, 25 Aug 2000 08:30:00 +0900",
    "Subject: %s" % word("ご注文の確認", "UTF-8", "B"),
    "MIME-Version: 1.0",
    "Content-Type: multipart/alternative; boundary=\"==alt-01\"",
    "",
    "This is a multi-part message in MIME format.",
    "",
    "--==alt-01",
    "Content-Type: text/plain; charset=ISO-2022-JP",
    "Content-Transfer-Encoding: 7bit",
    "",
    *jis_lines("ご注文ありがとうございます。\n品番 A-100 を１点承りました。"),
    "--==alt-01",
    "Content-Type: text/html; charset=UTF-8",
    "Content-Transfer-Encoding: quoted-printable",
    "",
    *lines(quopri.encodestring("<html><body><p>ご注文ありがとうございます。</p></body></html>"
                               .encode("utf-8")).decode()),
    "--==alt-01--",
    "",
])

# 5: HTML only: tags removed, line-end tags kept as line ends, entities decoded.
messages.append([
    "From: newsletter@example.com",
    "Date: Sat, 26 Aug 2000 07:00:00 +0900",
    "Subject: %s" % word("夏のセール", "UTF-8", "B"),
    "MIME-Version: 1.0",
    "Content-Type: text/html; charset=UTF-8",
    "Content-Transfer-Encoding: 8bit",
    "",
    *[line.encode("utf-8") for line in lines(
        "<html><head><title>sale</title><style>p { color: red }</style></head>\n"
        "<body><h1>夏のセール</h1><p>全品 10&#37; 引き &amp; 送料無料</p>\n"
        "<ul><li>Tシャツ</li><li>帽子&nbsp;&lt;新作&gt;</li></ul>\n"
        "<script>alert('x')</script><div>またのご来店を</div></body></html>")],
])

# 6: multipart/mixed: a text part and two attachments, one named in RFC 2231
# form, one with an encoded word in its name.
png = bytes(range(256)) * 4
messages.append([
    "From: sato@example.jp",
    "Date: Mon, 28 Aug 2000 11:11:11 +0900",
    "Subject: %s" % word("見積書を送ります"),
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed;",
    " boundary=\"----=_NextPart_000_0001\"",
    "",
    "------=_NextPart_000_0001",
    "Content-Type: text/plain; charset=ISO-2022-JP",
    "",
    *jis_lines("見積書と図面を添付します。"),
    "------=_NextPart_000_0001",
    "Content-Type: application/pdf",
    "Content-Transfer-Encoding: base64",
    "Content-Disposition: attachment;",
    " filename*=UTF-8''%E8%A6%8B%E7%A9%8D%E6%9B%B8.pdf",
    "",
    *b64(b"%PDF-1.4\n% not a real document\n" * 20),
    "------=_NextPart_000_0001",
    "Content-Type: image/png; name=\"%s\"" % word("図面.png"),
    "Content-Transfer-Encoding: base64",
    "",
    *b64(png),
    "------=_NextPart_000_0001--",
])

# 7: EUC-JP, 8bit.
messages.append([
    "From: unix@example.ac.jp",
    "Date: Tue, 29 Aug 2000 23:59:59 +0900",
    "Subject: %s" % word("EUC-JP のメール", "EUC-JP", "B"),
    "Content-Type: text/plain; charset=EUC-JP",
    "Content-Transfer-Encoding: 8bit",
    "",
    *["EUC-JP で書かれた本文です。".encode("euc_jp"), "ｶﾀｶﾅも。".encode("euc_jp")],
])

# 8: nested: mixed > (alternative > plain, HTML) and a forwarded message.
messages.append([
    "From: suzuki@example.com",
    "Date: Wed, 30 Aug 2000 12:00:00 +0900",
    "Subject: Fwd: %s" % word("会議室の予約"),
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=outer",
    "",
    "--outer",
    "Content-Type: multipart/alternative; boundary=inner",
    "",
    "--inner",
    "Content-Type: text/plain; charset=ISO-2022-JP",
    "",
    *jis_lines("下のメールを転送します。"),
    "--inner",
    "Content-Type: text/html; charset=ISO-2022-JP",
    "",
    iso2022jp("<p>下のメールを転送します。</p>"),
    "--inner--",
    "--outer",
    "Content-Type: message/rfc822",
    "Content-Disposition: attachment; filename=\"reservation.eml\"",
    "",
    "From: room@example.com",
    "Subject: reserved",
    "",
    "Room A-3, 10:00-12:00.",
    "--outer--",
])

out = bytearray()
for message in messages:
    for line in message:
        out += (line if isinstance(line, bytes) else line.encode("ascii")) + b"\r\n"
    out += b".\r\n"
os.makedirs(os.path.join(HERE, "becky", "User3"), exist_ok=True)
with open(os.path.join(HERE, "becky", "User3", "InBox.mbx"), "wb") as f:
    f.write(out)

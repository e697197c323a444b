#!/bin/sh
# Regenerates the example Becky! home folder becky/ from the UTF-8 text below:
# each InBox.mbx in code page 932 with CR LF line ends, as Becky! keeps them.
set -eu
cd "$(dirname "$0")"

mailbox() {  # mailbox N: stdin (UTF-8, LF) -> becky/UserN/InBox.mbx
  mkdir -p "becky/User$1"
  sed 's/$/\r/' | iconv -f UTF-8 -t CP932 > "becky/User$1/InBox.mbx"
}

mailbox 0 <<'MBX'
Return-Path: <tanaka@example.jp>
Message-ID: <20000818054732.1234@example.jp>
From: Taro Tanaka <tanaka@example.jp>
To: Hanako Suzuki <suzuki@example.com>
Date: Fri, 18 Aug 2000 05:47:32 +0900
Subject: 来週の定例会議の日程変更についてのお知らせ
MIME-Version: 1.0
Content-Type: text/plain; charset=Shift_JIS
X-Mailer: Becky! ver. 2.00

鈴木さん

来週の定例会議は、水曜日から木曜日に変更になりました。


時間は　１０：００　からです。会議室はＡ－３です。

  田中
.
Message-ID: <200008191030.5678@example.com>
From: suzuki@example.com
To: tanaka@example.jp
Date: 19 Aug 2000 10:30:05 +0900
Subject: Re: meeting
 (was: schedule)
Content-Type: text/plain; charset=Shift_JIS

Thanks, Thursday is fine.
> 来週の定例会議は、水曜日から木曜日に変更になりました。

.. not the end yet
  .  
From: news@example.org
Date: 3 aug 2000 23:05:00 +0900
Subject: ＡＢＣ　アイウ ガ ニュース

ｶﾀｶﾅとカタカナ、「かぎかっこ」。
.
MBX

mailbox 1 <<'MBX'
From: info@example.org
To: suzuki@example.com
Date: Mon, 2 Oct 2000 09:00:00 +0900
Subject: Re: [info] a/b test?
Subject: [info] 件名：テスト／確認？

    indented line
		tab line
trailing spaces   
.
MBX

mailbox 2 <<'MBX'
From: nobody@example.net
Subject: no date here

A body without a date.
.

Subject: this header is body text
After a blank line right behind a terminator, a new memo begins at once.
.
MBX

# User3: received mail still MIME encoded, for --decode 1; bytes, not text,
# so it is written by a script of its own.
python3 make-mime-example.py

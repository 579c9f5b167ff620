#!/usr/bin/env python3
"""Copies a bench catalog with office words planted in it, for the romaji benchmark.

    plant_words.py IN_CATALOG OUT_CATALOG

Every record of IN_CATALOG (CP932, from make_catalog.py) is copied; about one in 1,000 gets one
of the words below in its remarks, as kanji, as hiragana or as katakana, so that the romaji
search of each has lines to find in every form it looks for.
"""
import random
import sys

WORDS = ["議事録", "ぎじろく", "休暇", "キュウカ", "会議", "かいぎ", "申請", "シンセイ"]


def main():
    rng = random.Random(1000)
    with open(sys.argv[1], "rb") as source, open(sys.argv[2], "wb") as out:
        for line in source:
            if rng.random() < 0.001 and line.endswith(b'"\r\n'):
                word = rng.choice(WORDS).encode("cp932")
                line = line[:-3] + word + b'"\r\n'
            out.write(line)


if __name__ == "__main__":
    main()

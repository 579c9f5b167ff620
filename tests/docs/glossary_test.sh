#!/usr/bin/env bash
# The words the catalog author's glossary retired appear in no message of the program and in no
# text for authors: エラー, not 誤り; タイトル, not 題名. The one exception is the list of words
# a header row's cells are recognised by, which must hold every word a spreadsheet may use.
# Usage: glossary_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
found=$(grep -rn --include='*.cpp' --include='*.h' -e '誤り' -e '題名' catalog window \
  | grep -v '"表題", "題名"' || true)
found+=$(grep -n -e '誤り' -e '題名' README.md README.ja.md desktop/quorvel-menu.1.in || true)
if [ -n "$found" ]; then
  echo "retired words of the glossary:" >&2
  echo "$found" >&2
  exit 1
fi
echo "no retired word"

#!/usr/bin/env bash
# The layering check: the repository passes; a small tree with one include pointing the wrong
# way fails and names that include; includes to the left and inside a folder pass.
set -euo pipefail
script=$1
repo=$2
"$script" "$repo" >/dev/null

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/platform/clock "$tree"/core/board/forms "$tree"/data/db "$tree"/app
printf '#include "platform/clock/Clock.h"\n' >"$tree/core/board/forms/MainForm.cpp"
printf '#include "core/board/Board.h"\n#include "data/db/MainData.h"\n' >"$tree/app/Console.cpp"
printf '#include <QString>\n#include "data/db/MainData.h"\n' >"$tree/data/db/Other.cpp"
"$script" "$tree" >/dev/null

printf '#include "app/Console.h"\n' >"$tree/data/db/MainData.cpp"
printf '  #  include "core/x/Y.h"\n' >"$tree/platform/clock/Clock.h"
if out=$("$script" "$tree" 2>&1); then
  echo "a tree with wrong includes passed" >&2
  exit 1
fi
grep -q 'data/db/MainData.cpp:1 includes a header of app/' <<<"$out"
grep -q 'platform/clock/Clock.h:1 includes a header of core/' <<<"$out"
echo ok

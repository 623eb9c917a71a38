#!/bin/sh
# Starts a local game in a ready demo node directory (demo/), made on first use.
set -e
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
demo="$top/demo"
mkdir -p "$demo"
if [ ! -f "$demo/Tolvo1.CTL" ]; then
  cat > "$demo/Tolvo1.CTL" <<'CTL'
; Tolvo demo node: a local game on the sysop's console.
BBSTYPE LOCAL
BBSNAME The Demo Board
TURNS 4
ANSBUL tolvo.ans
ASCBUL tolvo.asc
CTL
fi
cd "$demo"
exec "$bin" /L

#!/bin/bash
# make test-boards: every README recipe for ENiGMA½ and WWIV, tried on the real
# boards of the kit in TOLVO_BOARDS_KIT. The boards are built once into
# TOLVO_BOARDS_CACHE (outside any clone, where the kit's user `bbs` can reach
# them) and built again only when the kit's files for that board change; each
# run plays on fresh copies under $CACHE/run, which stays for inspection.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
KIT=${TOLVO_BOARDS_KIT:-/work/shared/boards}
CACHE=${TOLVO_BOARDS_CACHE:-/var/cache/tolvo-boards}
MAKE=${MAKE:-make}
umask 022  # the boards run as `bbs`, which must read what root built
export PYTHONDONTWRITEBYTECODE=1

say() { echo "test-boards: $*"; }
[ -x "$KIT/build-enigma.sh" ] && [ -x "$KIT/build-wwiv.sh" ] ||
  { say "no board kit in $KIT (set TOLVO_BOARDS_KIT)" >&2; exit 1; }
# The kit runs the boards as `bbs` only when started as root.
[ "$(id -u)" -eq 0 ] || { say "run it as root (the kit switches to the user bbs)" >&2; exit 1; }

"$top/tools/test-packages.sh" build boards

mkdir -p "$CACHE"; chmod 755 "$CACHE"
exec 9> "$CACHE/.lock"
flock -n 9 || { say "waiting for another run on $CACHE"; flock 9; }
RUN=$CACHE/run
LOGS=$CACHE/logs; mkdir -p "$LOGS"

# The two builds run together and may both call apt-get: they take turns.
shim=$CACHE/.apt-shim; mkdir -p "$shim"
printf '#!/bin/sh\nexec flock %s /usr/bin/apt-get -o DPkg::Lock::Timeout=600 "$@"\n' "$CACHE/.apt.lock" > "$shim/apt-get"
chmod 755 "$shim/apt-get"

# The kit's files each board's build depends on.
kit_files() {
  case $1 in
    enigma) echo build-enigma.sh enigma-bbs.tar.xz node-buffers.tar.xz enigma.patch enigma/* ;;
    wwiv) echo build-wwiv.sh wwiv.tar.xz my_basic.tar.xz wwiv.patch wwiv/* ;;
  esac
}
kit_hash() { (cd "$KIT" && sha256sum $(kit_files "$1") | sha256sum | cut -c1-64); }

pids=()
for b in enigma wwiv; do
  want=$(kit_hash "$b")
  if [ "$(cat "$CACHE/$b.stamp" 2> /dev/null)" = "$want" ]; then
    say "$b: built (kit unchanged)"
    continue
  fi
  # A build of another kit, or one that never finished: from scratch.
  rm -rf "${CACHE:?}/$b" "$CACHE/$b.stamp"
  say "$b: building into $CACHE/$b (log: $LOGS/build-$b.log)"
  ( PATH=$shim:$PATH "$KIT/build-$b.sh" "$CACHE/$b" > "$LOGS/build-$b.log" 2>&1 &&
      echo "$want" > "$CACHE/$b.stamp" ) &
  pids+=("$b:$!")
done

# A run that was cut short may have left its boards up: stop them first.
for d in "$RUN"/*/board; do [ -f "$d/bbs.pid" ] && "$KIT/stop-board.sh" "$d" > /dev/null; done
rm -rf "$RUN"; mkdir -p "$RUN"

# The door, installed as README says (make, then make install).
say "door: make; make install PREFIX=$RUN/tolvo"
( cd "$top" && $MAKE > "$LOGS/door-build.log" 2>&1 && $MAKE install PREFIX="$RUN/tolvo" >> "$LOGS/door-build.log" 2>&1 ) ||
  { tail -20 "$LOGS/door-build.log"; say "FAIL: the door did not build or install" >&2; exit 1; }

failed=0
for p in "${pids[@]}"; do
  if wait "${p#*:}"; then
    say "${p%%:*}: $(tail -1 "$LOGS/build-${p%%:*}.log")"
  else
    tail -20 "$LOGS/build-${p%%:*}.log"; say "FAIL: ${p%%:*} did not build" >&2; failed=1
  fi
done
[ $failed -eq 0 ] || exit 1

python3 "$top/tools/boards/boards.py" --kit "$KIT" --cache "$CACHE" --run "$RUN" \
  --tolvo "$RUN/tolvo/games/tolvo" --readme "$top/README.md" "$@" 2>&1 | tee "$RUN/summary.txt"
exit "${PIPESTATUS[0]}"

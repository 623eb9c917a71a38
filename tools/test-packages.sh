#!/bin/sh
# Looks for the packages of tools/packages.txt in the groups named (build,
# test and more by default; .ci/run adds ci, make test-boards asks for
# boards) before anything is configured.  Run as root on Debian, it installs
# whatever is missing (as on a fresh CI machine); otherwise it prints the one
# apt-get line to run, and fails when a package of a group other than more
# is missing (without those some tests are only skipped).
set -eu
list="$(dirname "$0")/packages.txt"
groups="${*:-build test more}"

present() {
  kind=${1%%:*}
  what=${1#*:}
  if [ "$kind" = command ]; then
    command -v "$what" >/dev/null 2>&1
    return
  fi
  old_ifs=$IFS
  IFS='|'
  for file in $what; do
    [ -f "$file" ] && { IFS=$old_ifs; return 0; }
  done
  IFS=$old_ifs
  return 1
}

need=""
want=""
while read -r package check its; do
  case "$package" in '' | '#'*) continue ;; esac
  wanted=false
  needed=false
  for group in $(echo "$its" | tr ',' ' '); do
    case " $groups " in *" $group "*) wanted=true ;; *) continue ;; esac
    [ "$group" = more ] || needed=true
  done
  [ "$wanted" = true ] || continue
  present "$check" && continue
  if [ "$needed" = true ]; then need="$need $package"; else want="$want $package"; fi
done < "$list"

[ -z "$need$want" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "test-packages ($groups): installing$need$want" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $need $want
  exit 0
fi
if [ -z "$need" ]; then
  echo "test-packages: without$want some tests are skipped; to run them:" >&2
  echo "  sudo apt-get install -y$want" >&2
  exit 0
fi
echo "test-packages ($groups): this machine lacks packages they need. Install them with:" >&2
echo "  sudo apt-get install -y$need$want" >&2
exit 1

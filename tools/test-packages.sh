#!/bin/sh
# Looks for the packages of tools/packages.txt in the groups named (build,
# test and more by default; .ci/run adds ci) before anything is configured.
# Run as root on Debian, it installs whatever is missing (as on a fresh CI
# machine); otherwise it prints the one apt-get line to run, and fails only
# when a build or test package is missing (without the others some tests
# are skipped).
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
while read -r package check group; do
  case "$package" in '' | '#'*) continue ;; esac
  case " $groups " in *" $group "*) ;; *) continue ;; esac
  present "$check" && continue
  case "$group" in
    build | test) need="$need $package" ;;
    *) want="$want $package" ;;
  esac
done < "$list"

[ -z "$need$want" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "make test: installing$need$want" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $need $want
  exit 0
fi
if [ -z "$need" ]; then
  echo "make test: without$want some tests are skipped; to run them:" >&2
  echo "  sudo apt-get install -y$want" >&2
  exit 0
fi
echo "make test needs packages this machine lacks. Install them with:" >&2
echo "  sudo apt-get install -y$need$want" >&2
exit 1

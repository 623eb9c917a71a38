#!/bin/sh
# What `make test` needs, looked for before anything is configured.  Run as
# root on Debian, it installs whatever is missing (as on a fresh CI
# machine); otherwise it prints the one apt-get line to run and fails.
# Without tmux, man or faketime (libfaketime, which moves the wall clock
# under the real program) some end-to-end tests are skipped, so those are
# installed as root but otherwise only named.
set -eu

need=""
want=""
command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v make >/dev/null 2>&1 || need="$need make"
[ -f /usr/include/gtest/gtest.h ] || [ -f /usr/local/include/gtest/gtest.h ] ||
  need="$need libgtest-dev"
command -v tmux >/dev/null 2>&1 || want="$want tmux"
command -v man >/dev/null 2>&1 || want="$want man-db"
command -v faketime >/dev/null 2>&1 || want="$want faketime"

[ -z "$need$want" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "make test: installing$need$want" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q $need $want
  exit 0
fi
if [ -z "$need" ]; then
  echo "make test: without$want some end-to-end tests are skipped; to run them:" >&2
  echo "  sudo apt-get install -y$want" >&2
  exit 0
fi
echo "make test needs packages this machine lacks. Install them with:" >&2
echo "  sudo apt-get install -y$need$want" >&2
exit 1

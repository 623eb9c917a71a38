#!/bin/sh
# make deb: the Debian package of the programs, OUT/tolvo_<version>_<arch>.deb.
#   tools/make-deb.sh [--prebuilt] BUILD [OUT]
# A BUILD folder with no build yet is configured as a packager's Release
# build (the distribution's hardening flags, no tests, warnings not fatal);
# its programs are built (with --prebuilt, as the tests call it, taken as
# they are), installed under /usr in a staging folder, made as
# Debian wants them (stripped, pages compressed, the copyright and changelog
# in /usr/share/doc/tolvo, the libraries they link as dependencies) and
# packed.  The version and the maintainer are those of packaging/deb/changelog.
set -eu
prebuilt=false
if [ "${1:-}" = --prebuilt ]; then
  prebuilt=true
  shift
fi
[ $# -ge 1 ] || { echo "usage: $0 [--prebuilt] BUILD [OUT]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
meta="$top/packaging/deb"
build=$1
mkdir -p "${2:-.}"
out=$(cd "${2:-.}" && pwd)

for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog dpkg-buildflags; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make deb needs dpkg-dev: sudo apt-get install -y dpkg-dev" >&2
    exit 1
  fi
done

if [ "$prebuilt" = false ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVO_TESTS=OFF -DTOLVO_BENCH=OFF \
      >/dev/null
  fi
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target programs
fi

version=$(dpkg-parsechangelog -l "$meta/changelog" -S Version)
maintainer=$(dpkg-parsechangelog -l "$meta/changelog" -S Maintainer)
arch=$(dpkg --print-architecture)

# dpkg-shlibdeps wants the files where a Debian source tree has them.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root="$stage/debian/tolvo"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

programs=$(find "$root/usr/games" "$root/usr/bin" -type f)
for program in $programs; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$program"
  chmod 0755 "$program"
done
find "$root/usr/share/man" -type f -exec gzip -9n {} +
doc="$root/usr/share/doc/tolvo"
mkdir -p "$doc"
cp "$meta/copyright" "$doc/copyright"
gzip -9n < "$meta/changelog" > "$doc/changelog.gz"
mkdir -p "$root/usr/share/lintian/overrides"
cp "$meta/lintian-overrides" "$root/usr/share/lintian/overrides/tolvo"
find "$root" -type d -exec chmod 0755 {} +
find "$root/usr/share" -type f -exec chmod 0644 {} +

# dpkg-shlibdeps finds the package's files by their DEBIAN folder.
mkdir -p "$root/DEBIAN"
printf 'Source: tolvo\n\nPackage: tolvo\nArchitecture: any\n' > "$stage/debian/control"
# shellcheck disable=SC2086 # one word per program
depends=$(cd "$stage" && dpkg-shlibdeps -O $(for p in $programs; do printf -- '-e%s ' "${p#"$stage"/}"; done) |
  sed -n 's/^shlibs:Depends=//p')
size=$(du -s -k --exclude=DEBIAN "$root" | cut -f1)

sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
  -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends|" "$meta/control.in" > "$root/DEBIAN/control"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

package="$out/tolvo_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"

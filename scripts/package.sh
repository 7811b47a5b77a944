#!/usr/bin/env bash
# Builds the Debian package of Koldar: a release build of the two programs in
# build-pkg/ (or $KOLDAR_PKG_BUILD_DIR), installed into a staging tree under
# /usr, and packed with dpkg-deb. The dependencies are the shared libraries
# the programs link (dpkg-shlibdeps) and the ODBC driver manager; the drivers
# are recommended. Prints the path of the .deb (in the folder given, default
# the build folder).
#
#   bash scripts/package.sh [folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOLDAR_PKG_BUILD_DIR:-$root/build-pkg}"
out="$(realpath -m "${1:-$build}")"
version="3.3.1"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --target koldar koldar-run -j "$(nproc)" >&2

stage="$build/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" >/dev/null
strip --strip-unneeded "$stage/usr/bin/koldar" "$stage/usr/bin/koldar-run"
# The machine-wide settings store lives here (root writes it; other users
# read it and keep their own changes in ~/.config/koldar/koldar.conf).
install -d -m 0755 "$stage/etc/koldar"

arch="$(dpkg --print-architecture)"
depends="unixodbc"
if command -v dpkg-shlibdeps >/dev/null; then
  tmp="$(mktemp -d)"
  mkdir -p "$tmp/debian"
  printf 'Source: koldar\n\nPackage: koldar\nArchitecture: any\n' > "$tmp/debian/control"
  shlibs="$(cd "$tmp" && dpkg-shlibdeps -O "$stage/usr/bin/koldar" "$stage/usr/bin/koldar-run" 2>/dev/null |
            sed -n 's/^shlibs:Depends=//p')"
  rm -rf "$tmp"
  [ -n "$shlibs" ] && depends="$shlibs, unixodbc"
fi
mkdir -p "$stage/DEBIAN"
cat > "$stage/DEBIAN/control" <<CONTROL
Package: koldar
Version: $version
Architecture: $arch
Maintainer: Koldar developers <koldar@localhost>
Section: database
Priority: optional
Depends: $depends
Recommends: libsqliteodbc, odbc-postgresql, odbc-mariadb
Description: data conversion and synchronisation between ODBC data sources
 Koldar carries rows from one ODBC data source into another as a profile
 describes: koldar, the desktop program, and koldar-run, the console runner.
CONTROL
mkdir -p "$out"
deb="$out/koldar_${version}_${arch}.deb"
dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
echo "$deb"

#!/usr/bin/env bash
# Installs a build into a scratch root with DESTDIR and an unusual prefix, and checks that every
# file lands under the prefix, where the program and its files are looked for:
#   install_check.sh BUILD_DIR SCRATCH_ROOT PREFIX
set -euo pipefail
build=$1
root=$2
prefix=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$root"
mkdir -p "$root"
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >/dev/null

# Nothing outside the prefix: every file under the scratch root is under the prefix too.
outside=$(find "$root" -mindepth 1 \( -type f -o -type l \) ! -path "$root$prefix/*")
[ -z "$outside" ] || fail "installed outside $prefix: $outside"
# The install's own list (without DESTDIR) names nothing outside the prefix either.
while read -r installed; do
    [[ $installed == "$prefix/"* ]] || fail "the install manifest names $installed"
    [ -e "$root$installed" ] || fail "the install manifest names $installed, not under DESTDIR"
done <"$build/install_manifest.txt"

expected=(
    bin/talmiro
    share/man/man6/talmiro.6.gz
    share/applications/talmiro.desktop
    share/applications/talmiro-serve.desktop
    share/icons/hicolor/scalable/apps/talmiro.svg
    share/icons/hicolor/48x48/apps/talmiro.png
    share/icons/hicolor/128x128/apps/talmiro.png
    share/icons/hicolor/256x256/apps/talmiro.png
    share/doc/talmiro/README.md
    share/doc/talmiro/LICENSE
    share/doc/talmiro/copyright
    share/doc/talmiro/changelog.gz
)
for file in "${expected[@]}"; do
    [ -f "$root$prefix/$file" ] || fail "not installed: $prefix/$file"
done
ls "$root$prefix"/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no metainfo installed"
[ -x "$root$prefix/bin/talmiro" ] || fail "$prefix/bin/talmiro is not executable"
# Documents are readable by everyone, and nothing is writable by others.
writable=$(find "$root$prefix" -perm -o+w ! -type l)
[ -z "$writable" ] || fail "writable by anyone: $writable"

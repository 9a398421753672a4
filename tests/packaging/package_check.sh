#!/usr/bin/env bash
# Builds the Debian package twice from the last commit, in two folders of different names, and
# checks that both builds give the same program and the same package byte for byte; then
# unpacks the package into a scratch root, runs the unpacked program, checks its files with
# their validators and the package with lintian.
#   package_check.sh [SOURCE_DIR]   (default: this source tree)
# Uncommitted changes are not in the checked package: it is built from a clone of HEAD.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "${1:-$here/../..}" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
    echo "package check: uncommitted changes are left out; checking $(git -C "$source_dir" rev-parse --short HEAD)"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Different lengths as well as names, so that a folder name left in the binary shifts bytes.
trees=("$scratch/one/talmiro" "$scratch/second-build-folder/src/talmiro")

# Clones the source into a folder and builds the package there, as a user would.
build_package() {
    local tree=$1
    git clone --quiet --no-hardlinks "$source_dir" "$tree"
    if ! (
        cd "$tree"
        cmake --preset release
        cmake --build --preset release
        cpack --preset release
    ) >"$tree.log" 2>&1; then
        cat "$tree.log" >&2
        fail "building the package in $tree failed"
    fi
}

for tree in "${trees[@]}"; do
    build_package "$tree"
done

one=${trees[0]}/build-release
two=${trees[1]}/build-release
version=$("$one/talmiro" --version | cut -d' ' -f2)
deb_name=talmiro_${version}_$(dpkg --print-architecture).deb
[ -f "$one/$deb_name" ] || fail "no $deb_name; built: $(ls "$one"/*.deb 2>/dev/null)"

# Reproducible: the same commit gives the same bytes.
if ! cmp "$one/talmiro" "$two/talmiro"; then
    fail "the two builds of the program differ"
fi
if ! cmp "$one/$deb_name" "$two/$deb_name"; then
    mkdir "$scratch/x1" "$scratch/x2"
    dpkg-deb -R "$one/$deb_name" "$scratch/x1"
    dpkg-deb -R "$two/$deb_name" "$scratch/x2"
    diff -r "$scratch/x1" "$scratch/x2" >&2 || true
    fail "the two builds of the package differ"
fi
echo "package check: two builds give the same $deb_name ($(sha256sum <"$one/$deb_name" | cut -c1-16))"

# The package's fields.
deb=$one/$deb_name
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = talmiro ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project is $version"
[ "$(field Section)" = education ] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
# The description as apt shows it: whole sentences, not a list's pieces.
description=$(field Description)
if grep -q ';' <<<"$description"; then fail "the description holds list separators: $description"; fi
grep -q '"talmiro serve" serves' <<<"$description" || fail "the description lost its text: $description"
for library in libsdl2 libncursesw6 libzip4 libc6 libespeak-ng1; do
    field Depends | grep -q "$library" || fail "Depends lacks $library: $(field Depends)"
done

# Unpacked into a scratch root, it holds what Debian expects and runs from there.
root=$scratch/root
dpkg -x "$deb" "$root"
doc=$root/usr/share/doc/talmiro
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in Debian's machine-readable form"
[ ! -e "$doc/LICENSE" ] || fail "the package repeats the licence text the copyright file names"
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^talmiro ($version) " ||
    fail "the changelog's newest entry is not for $version"
file "$root/usr/bin/talmiro" | grep -q ', stripped' || fail "the packaged program is not stripped"
# The class server's browser lesson, found by the unpacked program beside itself.
for page_file in index.html page.js talmiro.js talmiro.wasm; do
    [ -s "$root/usr/share/talmiro/web/$page_file" ] || fail "the package lacks the browser lesson's $page_file"
done
# The lesson's folder the man page states is the one the packaged program looks in first, and
# the one the package holds.
web_root=/usr/share/talmiro/web
gzip -dc "$root/usr/share/man/man6/talmiro.6.gz" | grep -qF ".IR $web_root ," ||
    fail "the man page does not state $web_root as the default web folder"
"$root/usr/bin/talmiro" serve --help | grep -qF "(default: $web_root)" ||
    fail "the packaged class server does not look in $web_root first"
mkdir -p "$scratch/scores"
timeout --signal=TERM 3 "$root/usr/bin/talmiro" serve --bind=127.0.0.1 --port=$((20000 + RANDOM % 20000)) \
    --scores="$scratch/scores" >"$scratch/serve.out" 2>&1 || true
grep -q '/?class=' "$scratch/serve.out" ||
    fail "the unpacked class server did not start with its browser lesson: $(cat "$scratch/serve.out")"
for check in program man desktop metainfo; do
    bash "$here/check_installed.sh" "$check" "$root/usr"
done

# lintian: no errors and no warnings (informational tags are printed, not counted).
lintian --fail-on error,warning --info "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
    fail "lintian found faults in $deb_name"
echo "package check: $deb_name passes"

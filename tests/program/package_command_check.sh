#!/usr/bin/env bash
# `talmiro package`: the zip it writes (its manifest read by xmllint, its files, its list), and
# the packagings it refuses, each with its line, its status and no file left behind.
# Usage: package_command_check.sh PROGRAM
set -euo pipefail
program=$1
if ! command -v xmllint >/dev/null; then
  echo "package_command_check cannot run: xmllint missing (bash scripts/setup.sh test)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir web
for f in index.html page.js word_list.js lms.js talmiro.js talmiro.wasm icon.svg; do
  printf 'the lesson file %s\n' "$f" >"web/$f"
done
"$program" words export list.csv
printf 'word,root,affix,affix kind,word class,second class,hint,title\nUNHAPPY,HAPPY,UN,prefix,adjective,,not happy,Week 3 & 4\n' >three.csv
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
entries() { python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$1"; }
member() { python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' "$1" "$2"; }
# An XPath over the manifest, its namespaces by their usual prefixes.
xpath() {
  member "$1" imsmanifest.xml >manifest.xml
  xmllint --xpath "$2" manifest.xml
}

# --- Packages that are written.
"$program" package --scorm=1.2 --web-root=web --out=one.zip
[ "$(entries one.zip | sed -n 1p)" = imsmanifest.xml ] || fail "the manifest is not the zip's first entry"
[ "$(entries one.zip | sort | tr '\n' ' ')" = "icon.svg imsmanifest.xml index.html lms.js page.js talmiro.js talmiro.wasm word_list.js " ] ||
  fail "1.2 package holds: $(entries one.zip | tr '\n' ' ')"
member one.zip imsmanifest.xml | xmllint --noout - || fail "the 1.2 manifest is no well-formed XML"
cmp <(member one.zip talmiro.wasm) web/talmiro.wasm || fail "the lesson's file changed in the package"
[ "$(xpath one.zip 'string(//*[local-name()="masteryscore"])')" = 80 ] || fail "1.2 masteryscore is not the default 80"
[ "$(xpath one.zip 'string(//*[local-name()="schemaversion"])')" = 1.2 ] || fail "1.2 schemaversion"
[ "$(xpath one.zip 'string(//*[local-name()="resource"]/@href)')" = 'index.html?scorm=1.2' ] ||
  fail "1.2 launch: $(xpath one.zip 'string(//*[local-name()="resource"]/@href)')"
[ "$(xpath one.zip 'count(//*[local-name()="resource"])')" = 1 ] || fail "more than one SCO"
[ "$(xpath one.zip 'string(//*[local-name()="organization"]/*[local-name()="title"])')" = TALMIRO ] ||
  fail "1.2 default title"

"$program" package --scorm=2004 --words=three.csv --mastery=65 --capitals --web-root=web --out=two.zip
member two.zip imsmanifest.xml | xmllint --noout - || fail "the 2004 manifest is no well-formed XML"
cmp <(member two.zip words/three.csv) three.csv || fail "the list is not packed as the teacher wrote it"
[ "$(xpath two.zip 'string(//*[local-name()="minNormalizedMeasure"])')" = 0.65 ] || fail "2004 passing score"
[ "$(xpath two.zip 'string(//*[local-name()="primaryObjective"]/@satisfiedByMeasure)')" = true ] ||
  fail "2004 passing score not used"
[ "$(xpath two.zip 'string(//*[local-name()="resource"]/@href)')" = 'index.html?scorm=2004&words=words/three.csv&capitals=1' ] ||
  fail "2004 launch: $(xpath two.zip 'string(//*[local-name()="resource"]/@href)')"
[ "$(xpath two.zip 'string(//*[local-name()="item"]/*[local-name()="title"])')" = 'Week 3 & 4' ] ||
  fail "the list's title is not the lesson's"
# Every address is relative, inside the package, and names a file that is there.
packed=$(entries two.zip)
for href in $(xpath two.zip '//*[local-name()="file"]/@href' | sed 's/ href="\([^"]*\)"/\1 /g'); do
  case $href in /* | *://* | *..*) fail "a file's address leaves the package: $href" ;; esac
  grep -qxF "$href" <<<"$packed" || fail "the manifest names $href, which the zip lacks"
done

# --force replaces a package, whole.
"$program" package --scorm=2004 --title='Unit <7>' --web-root=web --out=one.zip --force
[ "$(xpath one.zip 'string(//*[local-name()="item"]/*[local-name()="title"])')" = 'Unit <7>' ] ||
  fail "--force did not replace the package"
[ -z "$(ls -A | grep partial || true)" ] || fail "a partial file was left"

# --- Packagings that are refused: status 2, the line, and no package written.
printf 'word,root,affix,affix kind,word class,second class,hint\nHAPPY,x,x,maybe,adjective,,glad\n' >bad.csv
printf 'kept\n' >kept.zip
mkdir folder.zip
refused=0
while IFS='|' read -r what args line; do
  rm -f new.zip
  set +e
  # shellcheck disable=SC2086
  errors=$("$program" package $args 2>&1 >/dev/null)
  status=$?
  set -e
  if [ $status != 2 ] || ! grep -qF -- "$line" <<<"$errors"; then
    echo "FAIL: $what: status $status, said: $errors" >&2
    refused=1
  fi
  [ ! -e new.zip ] || { echo "FAIL: $what: a package was written" >&2; refused=1; }
done <<'TABLE'
a list with errors|--scorm=1.2 --words=bad.csv --web-root=web --out=new.zip|bad.csv:2:
a list with errors, said as the check says|--scorm=1.2 --words=bad.csv --web-root=web --out=new.zip|the list cannot be taught
a list that is not there|--scorm=1.2 --words=none.csv --web-root=web --out=new.zip|cannot read 'none.csv'
an output that exists|--scorm=1.2 --web-root=web --out=kept.zip|'kept.zip' exists already (--force replaces it)
an output that is a folder|--scorm=1.2 --web-root=web --out=folder.zip --force|is a folder
no version|--web-root=web --out=new.zip|needs --scorm=1.2 or --scorm=2004
a version that is none|--scorm=3 --web-root=web --out=new.zip|--scorm is 1.2 or 2004, not '3'
no output|--scorm=1.2 --web-root=web|needs --out=FILE.zip
a mastery above 100|--scorm=1.2 --mastery=101 --web-root=web --out=new.zip|--mastery is the passing score
a mastery that is no number|--scorm=1.2 --mastery=8O --web-root=web --out=new.zip|not '8O'
no built lesson|--scorm=1.2 --web-root=. --out=new.zip|holds no built browser lesson
an unknown option|--scorm=1.2 --colour --web-root=web --out=new.zip|unknown option '--colour'
TABLE
[ "$(cat kept.zip)" = kept ] || fail "a refused packaging touched the file that was there"
[ $refused = 0 ] || exit 1
echo "package_command_check: all good (the manifests read by xmllint; no SCORM schema files are at hand to validate them against)"

#!/usr/bin/env bash
# Fetches the UI assets (Geist fonts, icon SVGs, their licences) as pinned npm packages into
# build-assets/ and writes build-assets/KavroUiAssets.qrc, which the KavroTheme library compiles in.
# Also the visualizer page's renderer (butterchurn) and its presets: build-assets/KavroVisualizerWeb.qrc
# holds them beside our own page in resources/VisualizerWeb/ for the KavroApp library.
# Nothing binary is committed. Each tarball is checked against its pinned sha512; once cached,
# the script makes no network request.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-assets"
table="$root/KavroTheme/SymbolTable.tsv"

geist_version=1.10.0
geist_integrity='sha512-se//HRh8eqvCv5jtWppNgmtAegg9tDHEfLJJcd7uJTDD0PLNwD3HcLQISGXzksmKGEEqSOK2mAxU3foHLI1fjQ=='
lucide_version=1.87.0
lucide_integrity='sha512-PqBn/aXv1MQLE18HqRO9iBzaH7nehke0Yu9B1Js/PFv0penav2j7LcyHr7lf30ssB1cNjW13OkuYmFfOwYGj+g=='
butterchurn_version=2.6.7
butterchurn_integrity='sha512-BJiRA8L0L2+84uoG2SSfkp0kclBuN+vQKf217pK7pMlwEO2ZEg3MtO2/o+l8Qpr8Nbejg8tmL1ZHD1jmhiaaqg=='
presets_version=2.4.7
presets_integrity='sha512-4MdM8ripz/VfH1BCldrIKdAc/1ryJFBDvqlyow6Ivo1frwj0H3duzvSMFC7/wIjAjxb1QpwVHVqGqS9uAFKhpg=='
page="$root/resources/VisualizerWeb"
geist_weights=(Regular Medium SemiBold Bold)
geist_mono_faces=(Regular)

mkdir -p "$out/cache"

# The npm "integrity" form: sha512- and the base64 of the tarball's SHA-512.
integrity_of() {
  python3 -c 'import base64, hashlib, sys; print("sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$1"
}

# fetch NAME VERSION INTEGRITY: leaves the verified tarball at cache/NAME-VERSION.tgz.
fetch() {
  local name=$1 version=$2 integrity=$3 tarball="$out/cache/$1-$2.tgz"
  if [ -f "$tarball" ] && [ "$(integrity_of "$tarball")" = "$integrity" ]; then
    return
  fi
  rm -f "$tarball"
  local tmp
  tmp="$(mktemp -d "$out/cache/pack.XXXXXX")"
  if ! (cd "$tmp" && npm pack --silent "$name@$version" >/dev/null); then
    echo "fetch-ui-assets: npm pack $name@$version failed (no registry and nothing cached in $out/cache)" >&2
    rm -rf "$tmp"
    exit 1
  fi
  local got
  got="$(integrity_of "$tmp/$name-$version.tgz")"
  if [ "$got" != "$integrity" ]; then
    echo "fetch-ui-assets: $name@$version has integrity $got, expected $integrity" >&2
    rm -rf "$tmp"
    exit 1
  fi
  mv "$tmp/$name-$version.tgz" "$tarball"
  rm -rf "$tmp"
}

fetch geist "$geist_version" "$geist_integrity"
fetch lucide-static "$lucide_version" "$lucide_integrity"
fetch butterchurn "$butterchurn_version" "$butterchurn_integrity"
fetch butterchurn-presets "$presets_version" "$presets_integrity"

# The visualizer page: the packages' browser builds beside our page files (listed by alias, so an
# edit of the page rebuilds through rcc's own dependency on them). Loaded as qrc:/VisualizerWeb/index.html.
web_stamp="butterchurn=$butterchurn_integrity presets=$presets_integrity page=$(cd "$page" && ls | tr '\n' ' ')"
web_qrc="$out/KavroVisualizerWeb.qrc"
if [ ! -f "$web_qrc" ] || [ "$(cat "$out/visualizer.stamp" 2>/dev/null)" != "$web_stamp" ]; then
  web_stage="$(mktemp -d "$out/stage.XXXXXX")"
  mkdir -p "$web_stage/visualizer/VisualizerWeb"
  tar -xzf "$out/cache/butterchurn-$butterchurn_version.tgz" -C "$web_stage" package/lib/butterchurn.min.js package/LICENSE
  mv "$web_stage/package/lib/butterchurn.min.js" "$web_stage/visualizer/VisualizerWeb/"
  mv "$web_stage/package/LICENSE" "$web_stage/visualizer/VisualizerWeb/butterchurn-LICENSE.txt"
  rm -rf "$web_stage/package"
  tar -xzf "$out/cache/butterchurn-presets-$presets_version.tgz" -C "$web_stage" package/lib/butterchurnPresets.min.js package/LICENSE
  mv "$web_stage/package/lib/butterchurnPresets.min.js" "$web_stage/visualizer/VisualizerWeb/"
  mv "$web_stage/package/LICENSE" "$web_stage/visualizer/VisualizerWeb/butterchurn-presets-LICENSE.txt"
  rm -rf "$web_stage/package"
  {
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/">'
    (cd "$web_stage/visualizer" && find VisualizerWeb -type f | sort | sed 's|.*|  <file alias="&">visualizer/&</file>|')
    (cd "$page" && ls | sort | sed 's|.*|  <file alias="VisualizerWeb/&">../resources/VisualizerWeb/&</file>|')
    echo '</qresource>'
    echo '</RCC>'
  } > "$web_stage/KavroVisualizerWeb.qrc"
  rm -rf "$out/visualizer"
  mv "$web_stage/visualizer" "$out/visualizer"
  mv "$web_stage/KavroVisualizerWeb.qrc" "$web_qrc"
  rmdir "$web_stage"
  printf '%s' "$web_stamp" > "$out/visualizer.stamp"
fi

# The qrc is rewritten only when its inputs changed, so an unchanged cache costs no rebuild.
stamp="geist=$geist_integrity mono=${geist_mono_faces[*]} lucide=$lucide_integrity table=$(sha256sum "$table" | cut -d' ' -f1)"
qrc="$out/KavroUiAssets.qrc"
if [ -f "$qrc" ] && [ "$(cat "$out/ui.stamp" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi

stage="$(mktemp -d "$out/stage.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/ui/fonts" "$stage/ui/icons" "$stage/ui/licences"
fonts=()
for w in "${geist_weights[@]}"; do fonts+=("package/dist/fonts/geist-sans/Geist-$w.ttf"); done
for w in "${geist_mono_faces[@]}"; do fonts+=("package/dist/fonts/geist-mono/GeistMono-$w.ttf"); done
tar -xzf "$out/cache/geist-$geist_version.tgz" -C "$stage" "${fonts[@]}" package/LICENSE.txt
for w in "${geist_weights[@]}"; do mv "$stage/package/dist/fonts/geist-sans/Geist-$w.ttf" "$stage/ui/fonts/"; done
for w in "${geist_mono_faces[@]}"; do mv "$stage/package/dist/fonts/geist-mono/GeistMono-$w.ttf" "$stage/ui/fonts/"; done
mv "$stage/package/LICENSE.txt" "$stage/ui/licences/Geist-OFL.txt"
rm -rf "$stage/package"

mapfile -t icons < <(grep -v '^#' "$table" | awk -F'\t' 'NF >= 2 { print $2 }' | sort -u)
members=()
for i in "${icons[@]}"; do members+=("package/icons/$i.svg"); done
if ! tar -xzf "$out/cache/lucide-static-$lucide_version.tgz" -C "$stage" "${members[@]}" package/LICENSE; then
  echo "fetch-ui-assets: an icon named in $table is missing from lucide-static $lucide_version" >&2
  exit 1
fi
mv "$stage"/package/icons/*.svg "$stage/ui/icons/"
mv "$stage/package/LICENSE" "$stage/ui/licences/Lucide-ISC.txt"
rm -rf "$stage/package"

{
  echo '<!DOCTYPE RCC><RCC version="1.0">'
  echo '<qresource prefix="/kavro">'
  (cd "$stage" && find ui -type f | sort | sed 's|.*|  <file>&</file>|')
  echo '  <file alias="ui/SymbolTable.tsv">../KavroTheme/SymbolTable.tsv</file>'
  echo '</qresource>'
  echo '</RCC>'
} > "$stage/KavroUiAssets.qrc"
rm -rf "$out/ui"
mv "$stage/ui" "$out/ui"
mv "$stage/KavroUiAssets.qrc" "$qrc"
printf '%s' "$stamp" > "$out/ui.stamp"

#!/usr/bin/env bash
# check_package.sh CPACK CPACK_CONFIG WORK_DIR VERSION
# Makes the .deb with CPack from an already built tree and checks what is in it.
set -euo pipefail

cpack=$1 config=$2 work=$3 version=$4

if ! command -v dpkg-deb >/dev/null; then
    echo "SKIPPED: dpkg-deb is missing, so there is no Debian package to check here"
    exit 77
fi

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$config" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
}
debs=("$work"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: expected one .deb in $work" >&2
    exit 1
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "tl7r-configurator_${version}_${arch}.deb" ] ||
    fail "file name $(basename "$deb")"

# Files: exactly these, nothing the build happens to leave around.
expected_files=$(
    cat <<LIST
./usr/bin/tl7r-cli
./usr/bin/tl7r-configurator
./usr/bin/tl7r-unit-sim
./usr/share/applications/tl7r-configurator.desktop
./usr/share/doc/tl7r-configurator/README.md
./usr/share/icons/hicolor/scalable/apps/tl7r-configurator.svg
./usr/share/man/man1/tl7r-cli.1.gz
LIST
)
listing=$(dpkg-deb -c "$deb")
actual_files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
[ "$actual_files" = "$expected_files" ] ||
    fail "file list differs:"$'\n'"$(diff <(echo "$expected_files") <(echo "$actual_files") || true)"
for program in tl7r-cli tl7r-configurator tl7r-unit-sim; do
    grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$listing" ||
        fail "/usr/bin/$program is not an executable owned by root"
done

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tl7r-configurator ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[[ "$(field Description)" == *TL-7R* ]] || fail "Description: $(field Description)"
depends=$(field Depends)
depended=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
# The Qt libraries, libc6 and libstdc++6 come from dpkg-shlibdeps, the rest are named by hand.
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6charts6 qt6-qpa-plugins \
    qt6-translations-l10n libc6 libstdc++6; do
    grep -qxF "$package" <<<"$depended" || fail "Depends lacks $package: $depends"
done

# The post-install note about serial ports.
control=$work/control
dpkg-deb -e "$deb" "$control"
if [ -x "$control/postinst" ]; then
    sh -n "$control/postinst" || fail "postinst is not valid sh"
    note=$(sh "$control/postinst" configure)
    grep -q "usermod -aG dialout" <<<"$note" || fail "postinst note does not tell about dialout"
    [ -z "$(sh "$control/postinst" abort-upgrade)" ] || fail "postinst speaks outside configure"
else
    fail "no executable postinst"
fi

# Desktop entry, icon and man page as installed.
root=$work/root
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/tl7r-configurator.desktop
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = "Конфигуратор ТЛ7Р::Влагомеры" ] || fail "desktop Name: $(entry Name)"
[ "$(entry Exec)" = tl7r-configurator ] || fail "desktop Exec: $(entry Exec)"
[ "$(entry Icon)" = tl7r-configurator ] || fail "desktop Icon: $(entry Icon)"
[[ ";$(entry Categories)" == *";Utility;"* && ";$(entry Categories)" == *";Engineering;"* ]] ||
    fail "desktop Categories: $(entry Categories)"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the entry"
fi
icon=$root/usr/share/icons/hicolor/scalable/apps/tl7r-configurator.svg
grep -q "<svg" "$icon" || fail "the icon is no SVG"
man=$root/usr/share/man/man1/tl7r-cli.1.gz
# roff writes a hyphen as \-; the text is read here as a man reader sees it.
page=$(gzip -dc "$man" | sed 's/\\-/-/g')
grep -q '^\.TH TL7R-CLI "1"' <<<"$page" || fail "man page has no TL7R-CLI title"
for word in --port --baud --address --timeout --retries read-image dialout; do
    grep -q -- "$word" <<<"$page" || fail "man page lacks $word"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of $(basename "$deb") failed" >&2
    exit 1
fi
echo "$(basename "$deb"): files, control fields, postinst, desktop entry and man page as expected"

#!/usr/bin/env bash
# Builds the updater's .deb from a configured build tree and checks what it holds, what it
# declares, and that its maintainer scripts survive a system without udev.
# Usage: packaging/check-package.sh <build-dir>
# Needs cmake, dpkg-dev (dpkg-shlibdeps), desktop-file-utils, libxml2-utils, appstream and
# lintian.
# Works offline.
set -euo pipefail
export LC_ALL=C

fail() { echo "check-package: FAIL: $*" >&2; exit 1; }

[[ $# -eq 1 ]] || { echo "usage: $0 <build-dir>" >&2; exit 2; }
[[ -f $1/CPackConfig.cmake ]] || fail "$1 has no CPackConfig.cmake; configure it with cmake first"
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

need() { command -v "$1" >/dev/null || fail "$1 not found (Debian package $2)"; }
need cmake cmake
need cpack cmake
need dpkg-deb dpkg
# Without it cpack still succeeds, with an empty Depends.
need dpkg-shlibdeps dpkg-dev
need dpkg-parsechangelog dpkg-dev
need lintian lintian
lintian_version=$(lintian --version)

work=$(mktemp -d "${TMPDIR:-/tmp}/virerora-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# cpack only installs; the program must be built first.
cmake --build "$build" --target virerora-updater >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "building virerora-updater failed"; }
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out") \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
shopt -s nullglob
debs=("$work"/out/*.deb)
shopt -u nullglob
[[ ${#debs[@]} -eq 1 ]] ||
    fail "cpack should make exactly one .deb, made ${#debs[@]}: ${debs[*]##*/}"
deb=${debs[0]}
echo "check-package: built ${deb##*/}"

# Contents: dpkg-deb -c is how a user sees them; check-tree.sh checks the unpacked files.
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list $deb"
for path in ./usr/bin/virerora-updater ./usr/lib/udev/rules.d/60-virerora-ftdi.rules \
    ./usr/share/applications/virerora-updater.desktop \
    ./usr/share/icons/hicolor/scalable/apps/virerora-updater.svg \
    ./usr/share/metainfo/dk.zantro.virerora_updater.metainfo.xml; do
    grep -q " $path\$" <<<"$listing" || fail "the package lacks $path"
done
! grep -q 'virerora-sim' <<<"$listing" || fail "the package holds the simulator"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/virerora-updater$' <<<"$listing" ||
    fail "usr/bin/virerora-updater is not root-owned mode 755"
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
bash "$here/check-tree.sh" "$work/root/usr"
outside=$(cd "$work/root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] || fail "the package installs outside /usr: $outside"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == virerora-updater ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
    fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) == *'<'*@*'>' ]] || fail "Maintainer '$(field Maintainer)' has no address"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
echo "check-package: Depends: $depends"
for library in libqt6widgets6 libftdi1-2 libc6; do
    grep -Eq "(^|, )$library( \(|,|$)" <<<"$depends" ||
        fail "Depends lacks $library (did dpkg-shlibdeps run?): '$depends'"
done

# The changelog's newest entry is this package's version, signed by its maintainer.
entry=$(zcat "$work/root/usr/share/doc/virerora-updater/changelog.Debian.gz" |
    dpkg-parsechangelog -l -)
[[ $(sed -n 's/^Version: //p' <<<"$entry") == "$(field Version)" ]] ||
    fail "the changelog's newest version is not the package's Version '$(field Version)'"
[[ $(sed -n 's/^Maintainer: //p' <<<"$entry") == "$(field Maintainer)" ]] ||
    fail "the changelog's newest entry is not signed by the Maintainer '$(field Maintainer)'"

# Software centres show the metadata's newest release as the version on offer; it is the
# upstream part of the package's Version (check-tree.sh has validated the file).
release=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' \
    "$work/root/usr/share/metainfo/dk.zantro.virerora_updater.metainfo.xml")
[[ $release == "$(field Version | sed 's/^[0-9]*://; s/-[^-]*$//')" ]] ||
    fail "the metainfo's newest release '$release' is not the package's Version '$(field Version)'"

# Debian's own checker: any error or warning fails. Overridden tags are shown (O:), each with
# its reason from the package's lintian overrides; info tags are shown but pass. --fail-on
# would count the overridden tags it shows, so the verdict comes from the E: and W: lines and a
# non-zero exit means lintian could not check the package. Run as root, lintian only warns on
# standard error.
status=0
lintian_output=$(lintian --no-cfg --fail-on none --display-info --show-overrides "$deb" 2>&1) ||
    status=$?
echo "check-package: $lintian_version on ${deb##*/} (exit $status):"
[[ -z $lintian_output ]] || sed 's/^/  /' <<<"$lintian_output"
bad=$(grep -E '^[EW]: ' <<<"$lintian_output" || true)
[[ -z $bad && $status -eq 0 ]] || fail "lintian rejects the package (exit $status):
${bad:-$lintian_output}"
# An override that no longer matches anything hides nothing and should go.
! grep -q 'unused-override' <<<"$lintian_output" || fail "the lintian overrides hold a stale tag"

# Maintainer scripts: a failing or missing udevadm must not fail the install.
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
    [[ -x $work/control/$script ]] || fail "$script is missing or not executable"
done
mkdir "$work/fakebin" "$work/nobin"
cat >"$work/fakebin/udevadm" <<'EOF'
#!/bin/sh
echo "$*" >>"$UDEVADM_LOG"
exit 1
EOF
chmod 755 "$work/fakebin/udevadm"
run_script() { # <script> <log> <path> <arguments...>
    local script=$1 log=$2 path=$3
    shift 3
    env -i PATH="$path" UDEVADM_LOG="$log" /bin/sh "$work/control/$script" "$@"
}
: >"$work/postinst.log"
run_script postinst "$work/postinst.log" "$work/fakebin:/usr/bin:/bin" configure ||
    fail "postinst fails when udevadm fails"
grep -qx 'control --reload-rules' "$work/postinst.log" ||
    fail "postinst does not reload the udev rules"
grep -qx 'trigger --subsystem-match=usb --attr-match=idVendor=0403' "$work/postinst.log" ||
    fail "postinst does not trigger FTDI devices"
run_script postinst /dev/null "$work/nobin" configure ||
    fail "postinst fails where udevadm is absent"
: >"$work/postrm.log"
run_script postrm "$work/postrm.log" "$work/fakebin:/usr/bin:/bin" remove ||
    fail "postrm fails when udevadm fails"
grep -qx 'control --reload-rules' "$work/postrm.log" ||
    fail "postrm does not reload the udev rules"
run_script postrm /dev/null "$work/nobin" purge || fail "postrm fails where udevadm is absent"

echo "check-package: PASS: ${deb##*/}"

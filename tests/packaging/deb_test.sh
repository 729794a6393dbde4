#!/usr/bin/env bash
# `cpack -G DEB`, then the four packages are checked (names, dependencies, copyright and changelog, man pages,
# lintian errors), unpacked into a temporary root (dpkg -x) and used as a user would (consumer_check.sh). As root,
# with apt-get, they are also installed into this machine, used from there and removed again; one such cycle runs
# at a time on a machine (a lock under /tmp), and not where a package of these names is already installed.
# Usage: deb_test.sh SOURCE_DIR BUILD_DIR CMAKE GENERATOR CXX VERSION CPACK
set -euo pipefail
source=$1 build=$2 cmake=$3 generator=$4 cxx=$5 version=$6 cpack=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source/tests/packaging/consumer_check.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
(cd "$build" && "$cpack" -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb() { ls "$work"/packages/"$1"_*.deb 2>/dev/null || fail "no package $1"; }
tool=$(deb ordane) runtime=$(deb velmora) devel=$(deb libvelmora-dev)
packages=("$tool" "$runtime" "$devel")
python=""
if [ -n "${VELMORA_PYTHON:-}" ]; then python=$(deb python3-velmora); packages+=("$python"); fi

# Dependencies come from the binaries: the window's Qt and C++ library; the tool has no window system.
depends=$(dpkg-deb -f "$runtime" Depends)
for package in libqt6widgets6 libstdc++6 libc6; do
  [[ $depends == *"$package"* ]] || fail "velmora does not depend on $package: $depends"
done
[[ $(dpkg-deb -f "$tool" Depends) != *qt* ]] || fail "ordane depends on Qt: $(dpkg-deb -f "$tool" Depends)"
[ -z "$python" ] || [[ $(dpkg-deb -f "$python" Depends) == *"python3 (>="* ]] || fail "python3-velmora Depends"
for p in "${packages[@]}"; do
  name=$(dpkg-deb -f "$p" Package)
  [ -n "$(dpkg-deb -f "$p" Maintainer)" ] && [ -n "$(dpkg-deb -f "$p" Homepage)" ] || fail "$name: maintainer, homepage"
  listing=$(dpkg-deb -c "$p")
  for doc in copyright changelog.Debian.gz; do
    grep -q "\./usr/share/doc/$name/$doc\$" <<<"$listing" || fail "$name has no /usr/share/doc/$name/$doc"
  done
  if grep "\./usr/share/man/.*\.[0-9]\$" <<<"$listing"; then fail "$name: a man page not compressed"; fi
done
# (Listings are read whole: grep -q leaving a pipe early would fail the pipeline.)
tool_files=$(dpkg-deb -c "$tool") runtime_files=$(dpkg-deb -c "$runtime")
grep -q "\./usr/share/man/man1/ordane.1.gz" <<<"$tool_files" || fail "no ordane(1) in ordane"
grep -q "\./usr/share/bash-completion/completions/ordane" <<<"$tool_files" || fail "no bash completion"
grep -q "\./usr/share/man/man1/velmora.1.gz" <<<"$runtime_files" || fail "no velmora(1) in velmora"
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "${packages[@]}" >"$work/lintian.log" 2>&1 || true
  grep "^[EWI]: " "$work/lintian.log" || true  # the rest is explained in packaging/README.md
  if grep -q "^E: " "$work/lintian.log"; then fail "lintian reports errors"; fi
fi
if command -v appstreamcli >/dev/null; then
  mkdir "$work/runtime"
  dpkg -x "$runtime" "$work/runtime"
  metainfo=$(ls "$work"/runtime/usr/share/metainfo/*.metainfo.xml) || fail "no AppStream metadata"
  appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || \
    { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
fi

mkdir "$work/root"
for p in "${packages[@]}"; do dpkg -x "$p" "$work/root"; done
check_installed_tree "$work/root" /usr
echo "packages OK: $(for p in "${packages[@]}"; do basename "$p"; done | tr '\n' ' ')"

# The same packages installed into this machine and removed again.
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null || [ "${VELMORA_SANITIZED:-0}" = 1 ]; then
  echo "no install into this machine (needs root and apt-get, and a build without sanitizers)"
  exit 0
fi
exec 9>/tmp/velmora-deb-install.lock
flock 9
names=(); for p in "${packages[@]}"; do names+=("$(dpkg-deb -f "$p" Package)"); done
installed() { dpkg-query -W -f='${Status}\n' "$@" 2>/dev/null || true; }
if grep -q "install ok installed" <<<"$(installed "${names[@]}" velmora-dev)"; then
  echo "no install into this machine: a package of these names is installed already"
  exit 0
fi
removed=0
remove() { [ $removed = 1 ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y "${names[@]}" >"$work/purge.log" 2>&1; removed=1; }
trap 'remove; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120 \
  "${packages[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }
[ "$(/usr/bin/ordane --version)" = "ordane $version" ] || fail "installed ordane --version"
grep -q '"record_count":12' <<<"$(/usr/bin/ordane info /usr/lib/velmora/file0feed.dbf)" || fail "installed ordane info"
grep -q Aquarium <<<"$(/usr/bin/ordane keys /usr/lib/velmora/TITLE.NDX --table /usr/lib/velmora/file0feed.dbf)" || \
  fail "installed ordane keys"
QT_QPA_PLATFORM=offscreen /usr/bin/velmora --screenshot "$work/installed.png" 2>/dev/null || fail "installed velmora"
if [ -n "$python" ]; then
  (cd "$work" && env -u PYTHONPATH "$VELMORA_PYTHON" -c \
    "import velmora; t = velmora.Table('/usr/lib/velmora/file0feed.dbf', readonly=True); assert len(t) == 12") || \
    fail "import velmora from the installed package"
fi
"$cmake" -S "$source/examples" -B "$work/examples-system" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  >"$work/examples.log" 2>&1 && "$cmake" --build "$work/examples-system" >>"$work/examples.log" 2>&1 || \
  { cat "$work/examples.log" >&2; fail "the examples against the installed packages"; }
grep -q "^12 records" <<<"$("$work/examples-system/table_fields" /usr/lib/velmora/file0feed.dbf)" || fail "installed examples"
remove
! grep -q "install ok installed" <<<"$(installed "${names[@]}")" || fail "a package is still installed"
[ ! -e /usr/bin/ordane ] && [ ! -e /usr/lib/velmora ] || fail "files left after removal"
echo "installed into this machine and removed again"

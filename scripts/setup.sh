#!/usr/bin/env bash
# Installs the Debian packages a purpose needs. Idempotent.
#   scripts/setup.sh run    building and running the program (scripts/run.sh)
#   scripts/setup.sh test   that, and what the tests, the benchmarks, the Python module and the package checks use
#                           (scripts/test.sh; the default)
set -euo pipefail
purpose=${1:-test}
run=(build-essential cmake ninja-build qt6-base-dev qt6-svg-dev fonts-dejavu-core fonts-dejavu-extra libcli11-dev
     nlohmann-json3-dev)
test=(libgtest-dev libgmock-dev libbenchmark-dev
      pybind11-dev python3-dev python3-pytest python3-pandas
      python3 python3-dbf python3-dbfread libdbd-xbase-perl pgdbf sqlite3 postgresql
      xvfb xauth x11-apps netpbm openbox xdotool
      dpkg-dev man-db lintian devscripts appstream time)
case $purpose in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/setup.sh [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

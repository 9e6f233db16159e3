#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# With --interop also the programs the interop tests compare our files with
# (openpyxl and LibreOffice); without them those tests skip and say so.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpcre2-dev libpugixml-dev libzip-dev libboost-json1.81-dev
  libcurl4-openssl-dev libsqlite3-dev libicu-dev libfmt-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev
  libpng-dev libjpeg-dev libgif-dev
  libxlsxwriter-dev
  fonts-crosextra-carlito fonts-dejavu-core
)
if [ "${1:-}" = "--interop" ]; then
  PACKAGES+=(python3-openpyxl libreoffice-calc-nogui)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   scripts/install-deps.sh         the x86-64 build
#   scripts/install-deps.sh --x86   also the 32-bit x86 cross build: Debian's
#                                   i686 cross compiler and the :i386
#                                   development packages and Qt (multiarch;
#                                   apt upgrades shared x86-64 libraries to
#                                   their i386 twins' version, removes nothing)
#   scripts/install-deps.sh --interop  also the programs the interop tests compare
#                                   our files with (openpyxl, LibreOffice);
#                                   without them those tests skip and say so
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpcre2-dev libpugixml-dev libzip-dev libboost-json1.81-dev
  libcurl4-openssl-dev libsqlite3-dev libicu-dev libfmt-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev
  libpng-dev libjpeg-dev libgif-dev
  libxlsxwriter-dev libssl-dev libisal-dev libdeflate-dev
  fonts-crosextra-carlito fonts-dejavu-core
  # fallback faces for text the cell's font lacks: CJK (Noto CJK on screen, the
  # TrueType Droid fallback in PDFs), Devanagari, Thai; DejaVu serves Arabic,
  # Hebrew, symbols and emoji
  fonts-noto-cjk fonts-droid-fallback fonts-lohit-deva fonts-tlwg-loma-ttf
  qpdf poppler-utils
  qt6-base-dev qt6-declarative-dev qml6-module-qtquick qml6-module-qtqml-workerscript qml-qt6
  fonts-material-design-icons-iconfont xvfb xauth
)

# The libraries the core, the Qt libraries and the demo link, for the i386 architecture
# (the Qt code generators are the host's).
X86_LIBRARIES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpcre2-dev libpugixml-dev libzip-dev libboost-json1.81-dev
  libcurl4-openssl-dev libsqlite3-dev libicu-dev libfmt-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev
  libpng-dev libjpeg-dev libgif-dev
  libssl-dev libdeflate-dev
  qt6-base-dev qt6-declarative-dev qml6-module-qtquick qml6-module-qtqml-workerscript
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

wanted=("${PACKAGES[@]}")
for option in "$@"; do
  case "$option" in
    --interop)
      # openpyxl reads pictures only with Pillow.
      wanted+=(python3-openpyxl python3-pil libreoffice-calc-nogui)
      ;;
    --x86)
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
      fi
      wanted+=(g++-i686-linux-gnu)
      for p in "${X86_LIBRARIES[@]}"; do wanted+=("$p:i386"); done
      ;;
    *)
      echo "install-deps.sh: unknown option $option" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

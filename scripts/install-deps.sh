#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Only missing packages are installed, so a second run costs seconds.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libjpeg62-turbo-dev libjpeg-turbo-progs libturbojpeg0-dev
  libpng-dev zlib1g-dev
  libtiff-dev libtiff-tools
  libopenjp2-7-dev libopenjp2-tools
  liblcms2-dev liblcms2-utils
  libssl-dev openssl
  libcurl4-openssl-dev
  libraw-dev libraw-bin
  qt6-base-dev qt6-base-dev-tools libxcb1-dev libx11-dev libqt6opengl6-dev libgl-dev qt6-translations-l10n
  fonts-liberation2 fonts-dejavu-core fontconfig
  libimage-exiftool-perl imagemagick pngcheck poppler-utils
  libvips-tools xvfb xauth x11-utils xdotool openbox python3 xdg-utils groff
  python3-aiosmtpd tidy chromium libopencv-objdetect-dev apache2-utils nginx-light stress-ng
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs every Debian package the build, the application, the tests and the
# benchmarks need. Does nothing when all of them are already present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang pkg-config
  # the fuzz build: clang's sanitizer and libFuzzer runtimes, and its OpenMP
  # (clang comes without its recommended packages here)
  libclang-rt-14-dev libomp-dev
  # the Debian package and its checks (scripts/package.sh, scripts/package-check.sh)
  debhelper dpkg-dev lintian appstream desktop-file-utils shared-mime-info
  # toolkit
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the accessibility tests switch on the platform's accessibility in-process
  qt6-base-private-dev
  # the scalable icon, drawn at build time
  qt6-svg-dev
  # window messaging
  libxcb1-dev libxcb-icccm4-dev libxcb-ewmh-dev
  # the click-to-sound benchmark presses the mouse through XTest
  libxcb-xtest0-dev
  # sound: FluidSynth renders into our own stream on libpulse, else on ALSA's
  # library; ALSA's pulse plugin for the tests
  libfluidsynth-dev timgm6mb-soundfont libpulse-dev libasound2-dev libasound2-plugins
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the benchmark scripts: peak memory through GNU time, the player's close through python3
  time python3
  # display and desktop tools for end-to-end tests and screenshots
  xvfb xauth xdotool x11-utils imagemagick
  openbox
  xclip
  # Japanese glyphs, and Qt's own texts (dialog buttons, file dialogs) in Japanese
  fonts-ipafont-gothic
  qt6-translations-l10n
  # real sessions for the tests: a headless Wayland compositor with Qt's wayland
  # platform, and a sound server with a null sink whose monitor can be recorded
  weston qt6-wayland
  pulseaudio pulseaudio-utils
  # the same tests on PipeWire: the daemon, its session manager, its PulseAudio server
  pipewire pipewire-pulse wireplumber
  # the accessibility bus on a private session bus, and a screen reader's view
  # of it through AT-SPI
  dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # sound checks
  sox
  # the per-user tests run the application as other users (setpriv)
  util-linux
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

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"

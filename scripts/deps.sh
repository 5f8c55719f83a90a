#!/bin/sh
# Installs the Debian packages the build and the tests need, and only those
# that are missing, so a second run costs nothing.
set -e
PKGS="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools \
libgtest-dev libgmock-dev fonts-noto-cjk clang clang-format clang-tidy libclang-rt-14-dev iproute2 \
ccache dpkg-dev debhelper fakeroot lintian desktop-file-utils appstream systemd man-db groff-base \
util-linux xz-utils libcpp-httplib-dev chromium chromium-driver \
qt6-svg-dev qt6-translations-l10n dbus-daemon libxss-dev xvfb xauth"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "Missing packages:$missing (run as root to install them)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $missing
fi

#!/bin/bash
# Checks the two Debian packages in dist/ (built by ./package): contents and
# paths, computed dependencies, lintian, the desktop entries, the metainfo,
# the service unit and its security rating, and the service's own command
# run as an unprivileged user from the extracted package.
set -eo pipefail
cd "$(dirname "$0")/../.."
server_deb=$(ls dist/dodarova_*.deb)
client_deb=$(ls dist/zuvuviro_*.deb)
work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "package check failed: $*" >&2
    exit 1
}

# Contents: every file where the conventions want it, nothing else.
expect_files() {  # package, expected paths
    local deb=$1
    shift
    local listed
    listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print "/" $6}' | sort)
    local wanted
    wanted=$(printf '%s\n' "$@" | sort)
    [ "$listed" = "$wanted" ] || fail "$deb holds:"$'\n'"$listed"$'\n'"expected:"$'\n'"$wanted"
}
expect_files "$server_deb" /usr/bin/DODarova /usr/share/DODarova/installed \
    /usr/share/applications/jp.kavren.DODarova.desktop \
    /usr/share/icons/hicolor/scalable/apps/jp.kavren.DODarova.svg \
    /usr/share/metainfo/jp.kavren.DODarova.metainfo.xml /usr/share/man/man1/DODarova.1.gz \
    /usr/share/doc/dodarova/copyright /usr/share/doc/dodarova/changelog.gz \
    /lib/systemd/system/dodarova.service /etc/default/dodarova
expect_files "$client_deb" /usr/bin/ZUVuviro /usr/bin/ZUVuviro-cli /usr/share/ZUVuviro/installed \
    /usr/share/applications/jp.kavren.ZUVuviro.desktop \
    /usr/share/icons/hicolor/scalable/apps/jp.kavren.ZUVuviro.svg \
    /usr/share/metainfo/jp.kavren.ZUVuviro.metainfo.xml /usr/share/man/man1/ZUVuviro.1.gz \
    /usr/share/man/man1/ZUVuviro-cli.1.gz \
    /usr/share/doc/zuvuviro/copyright /usr/share/doc/zuvuviro/changelog.gz \
    /etc/xdg/autostart/jp.kavren.ZUVuviro.desktop
for deb in "$server_deb" "$client_deb"; do
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 libstdc++6 libqt6widgets6; do
        [[ "$depends" == *"$lib ("* ]] || fail "$deb: Depends lacks $lib: $depends"
    done
    [ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "$deb: no long description"
done
[ "$(dpkg-deb -I "$server_deb" conffiles)" = /etc/default/dodarova ] ||
    fail "/etc/default/dodarova is not a conffile"
[ "$(dpkg-deb -I "$client_deb" conffiles)" = /etc/xdg/autostart/jp.kavren.ZUVuviro.desktop ] ||
    fail "the logon entry is not a conffile"

echo "lintian"
# Errors fail; what else lintian says is shown.
lintian_status=0
lintian_output=$(lintian --fail-on error "$server_deb" "$client_deb" 2>&1) || lintian_status=$?
grep -v "running with root privileges" <<<"$lintian_output" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors"

server_root="$work/server-root"
client_root="$work/client-root"
dpkg-deb -x "$server_deb" "$server_root"
dpkg-deb -x "$client_deb" "$client_root"

echo "desktop-file-validate, appstreamcli validate"
desktop-file-validate "$server_root"/usr/share/applications/*.desktop \
    "$client_root"/usr/share/applications/*.desktop "$client_root"/etc/xdg/autostart/*.desktop
grep -qx "Hidden=true" "$client_root"/etc/xdg/autostart/jp.kavren.ZUVuviro.desktop ||
    fail "the logon entry is not switched off"
appstreamcli validate --no-net "$server_root"/usr/share/metainfo/*.xml \
    "$client_root"/usr/share/metainfo/*.xml

echo "man pages"
for page in "$server_root"/usr/share/man/man1/*.1.gz "$client_root"/usr/share/man/man1/*.1.gz; do
    for section in OPTIONS FILES SIGNALS "EXIT STATUS"; do
        zgrep -q "^\.SH $section\$" "$page" || fail "$page has no section $section"
    done
    warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done

echo "systemd-analyze verify, security"
unit="$server_root/lib/systemd/system/dodarova.service"
# Verified against this system, with the program where the package put it.
mkdir "$work/units"
sed "s|/usr/bin/DODarova|$server_root/usr/bin/DODarova|" "$unit" >"$work/units/dodarova.service"
# Its Documentation= names the man page the package carries.
MANPATH="$server_root/usr/share/man" systemd-analyze verify "$work/units/dodarova.service"
exposure=$(systemd-analyze security --offline=true "$work/units/dodarova.service" 2>&1 |
    sed -n 's/.*Overall exposure level for dodarova.service: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] || fail "no security rating"
awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "exposure $exposure is above 2.0"
echo "exposure $exposure"

# The service's command, as the unit runs it, by an unprivileged user, with
# a state folder of its own and the unit's environment (and no home).
echo "ExecStart as an unprivileged user"
if [ "$(id -u)" != 0 ]; then
    echo "package checks passed, except the service command: switching to an unprivileged user needs root"
    exit 0
fi
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
state="$work/state"
mkdir -m 700 "$state"
chmod 755 "$work"
chown nobody:nogroup "$state"
config=$(sed -n 's/^Environment=XDG_CONFIG_HOME=//p' "$unit")
[ "$config" = /var/lib/dodarova ] || fail "the unit keeps its settings in $config"
command=${exec_start//\/var\/lib\/dodarova/$state}
command=${command/\/usr\/bin\/DODarova/$server_root/usr/bin/DODarova}
command=${command/\$DODAROVA_OPTIONS/--port 0}
touch "$work/before"
log="$work/server.log"
# shellcheck disable=SC2086 # the unit's command splits into words as systemd splits it
env -i PATH=/usr/bin:/bin HOME=/nonexistent "XDG_CONFIG_HOME=$state" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs \
    $command 2>"$log" &
server_pid=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$log")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$port" ] || fail "the service command does not listen: $(cat "$log")"
# A join: REQ_SET_PLACE "Tanaka", "home"; the reply is ANS_SET_PLACE, ST_OK.
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf '\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00Tanaka\x00home\x00' >&3
reply=$(timeout 10 head -c 12 <&3 | od -An -tx1 | tr -d ' \n')
exec 3<&-
[ "$reply" = 080000000100000000000000 ] || fail "join answered $reply"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the service command ended with status $?: $(cat "$log")"
server_pid=""
grep -q '^Name\[0\]=Tanaka' "$state/PERSONS.INI" || fail "PERSONS.INI was not saved in the state folder"
[ -f "$state/KAVREN Soft/DODarova.conf" ] || fail "the settings were not saved in the state folder"
changed=$(find "$work" -newer "$work/before" -type f ! -path "$state/*" ! -path "$log")
[ -z "$changed" ] || fail "written outside the state folder: $changed"
[ "$(stat -c %U "$state/PERSONS.INI")" = nobody ] || fail "PERSONS.INI is not the service user's"
echo "package checks passed"

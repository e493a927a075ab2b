#!/usr/bin/env bash
# netns-run.sh [--links N] [--avahi] -- CMD...
#
# Runs CMD in a network namespace of its own, so that tests may bind port 8080
# and the mDNS port 5353 without ever touching the machine's real interfaces:
#   - `unshare -n` (and `-m` with --avahi) gives the desktop's namespace, with
#     lo up;
#   - each of the N links (default 1) is a veth pair: "tvd<i>" with 10.77.<i>.1/24
#     stays here, its peer "tvp<i>" with 10.77.<i>.2/24 goes into a namespace of
#     its own, a phone's, held open by a sleeping process; IPv6 duplicate address
#     detection is off, so the link-local addresses are usable at once;
#   - with --avahi, a private system D-Bus and an avahi-daemon limited to the
#     tvd links run here, with /run/dbus and /run/avahi-daemon on private
#     mounts; without it, the system bus address points nowhere, so no client
#     reaches a daemon of the real machine.
# CMD sees TAVRO_TEST_NETNS=1 and TAVRO_TEST_LINKS: one entry per link,
# "<phone pid>,<desktop if>,<desktop address>,<phone if>,<phone address>",
# separated by spaces. Every process started here is stopped by its pid.
# Needs root (CI runs as root).
set -euo pipefail

links=1
avahi=0
while [ $# -gt 0 ]; do
  case "$1" in
    --links) links=$2; shift 2 ;;
    --avahi) avahi=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: netns-run.sh [--links N] [--avahi] -- CMD..." >&2; exit 2; }

if [ "${TAVRO_NETNS_INNER:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "netns-run.sh: network namespaces need root (unshare -n)" >&2
    exit 1
  fi
  flags=(-n)
  [ "$avahi" = 1 ] && flags+=(-m --propagation private)
  args=(--links "$links")
  [ "$avahi" = 1 ] && args+=(--avahi)
  TAVRO_NETNS_INNER=1 exec unshare "${flags[@]}" bash "$0" "${args[@]}" -- "$@"
fi
unset TAVRO_NETNS_INNER

run=$(mktemp -d /tmp/tavro-netns.XXXXXX)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run"
}
trap stop EXIT

ip link set lo up
echo 0 >/proc/sys/net/ipv6/conf/all/accept_dad
echo 0 >/proc/sys/net/ipv6/conf/default/accept_dad

own_ns=$(readlink /proc/self/ns/net)
entries=()
for ((i = 0; i < links; i++)); do
  unshare -n sleep infinity &
  phone=$!
  pids+=("$phone")
  for _ in $(seq 200); do
    ns=$(readlink "/proc/$phone/ns/net" 2>/dev/null || true)
    [ -n "$ns" ] && [ "$ns" != "$own_ns" ] && break
    sleep 0.01
  done
  desk_if="tvd$i" phone_if="tvp$i" desk_ip="10.77.$i.1" phone_ip="10.77.$i.2"
  ip link add "$desk_if" type veth peer name "$phone_if" netns "$phone"
  echo 0 >"/proc/sys/net/ipv6/conf/$desk_if/accept_dad"
  ip addr add "$desk_ip/24" dev "$desk_if"
  ip link set "$desk_if" up
  nsenter -t "$phone" -n bash -c "
    echo 0 >/proc/sys/net/ipv6/conf/all/accept_dad
    echo 0 >/proc/sys/net/ipv6/conf/$phone_if/accept_dad
    ip link set lo up
    ip addr add $phone_ip/24 dev $phone_if
    ip link set $phone_if up"
  ready() {
    ip -o link show "$1" | grep -q LOWER_UP && ip -6 -o addr show dev "$1" scope link | grep -q . \
      && ! ip -6 -o addr show dev "$1" | grep -q tentative
  }
  for _ in $(seq 300); do
    ready "$desk_if" && nsenter -t "$phone" -n bash -c "$(declare -f ready); ready $phone_if" && break
    sleep 0.01
  done
  entries+=("$phone,$desk_if,$desk_ip,$phone_if,$phone_ip")
done

if [ "$avahi" = 1 ]; then
  mkdir -p /run/dbus /run/avahi-daemon
  mount -t tmpfs tmpfs /run/dbus
  mount -t tmpfs tmpfs /run/avahi-daemon
  dbus-daemon --system --nofork --nopidfile >"$run/dbus.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.01; done
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
  allow=$(printf 'tvd%s,' $(seq 0 $((links - 1))))
  cat >"$run/avahi-daemon.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=yes
allow-interfaces=${allow%,}
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
publish-a-on-ipv6=no
[reflector]
enable-reflector=no
[rlimits]
CONF
  avahi-daemon -f "$run/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
    >"$run/avahi.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1000); do grep -q "Server startup complete" "$run/avahi.log" && break; sleep 0.01; done
  grep -q "Server startup complete" "$run/avahi.log" || { cat "$run/avahi.log" >&2; exit 1; }
  export TAVRO_TEST_AVAHI_LOG="$run/avahi.log"
else
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/no-system-bus"
fi

export TAVRO_TEST_NETNS=1
export TAVRO_TEST_LINKS="${entries[*]:-}"
set +e
"$@"
rc=$?
exit $rc

#!/usr/bin/env bash
# Installs what the build and the tests need, only when something is missing:
# the Debian packages of scripts/packages.txt and the front end's npm packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t wanted < <(grep -v '^\s*#' "$here/scripts/packages.txt" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
  # npm comes with Node.js on some machines; it is enough that the command is there.
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
# avahi-daemon is only ever run by the tests, privately, inside a network
# namespace of their own: it must never start on the machine's real
# interfaces. Its package is installed apart, with service start-up refused
# (a policy-rc.d that answers 101 while it installs), and on a machine that
# runs systemd its units are masked so neither boot nor D-Bus or socket
# activation starts it.
refused=()
others=()
for p in "${missing[@]}"; do
  if [ "$p" = avahi-daemon ]; then refused+=("$p"); else others+=("$p"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  if [ ${#refused[@]} -gt 0 ]; then
    policy=/usr/sbin/policy-rc.d
    ours=0
    if [ ! -e "$policy" ]; then
      printf '#!/bin/sh\n# Written by the Tavro build while it installs avahi-daemon.\nexit 101\n' | $sudo tee "$policy" >/dev/null
      $sudo chmod 755 "$policy"
      ours=1
    fi
    installed=0
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${refused[@]}" >/dev/null \
      && installed=1
    if [ "$ours" = 1 ]; then $sudo rm -f "$policy"; fi
    [ "$installed" = 1 ] || { echo "deps: installing ${refused[*]} failed" >&2; exit 1; }
    if [ -d /run/systemd/system ]; then
      $sudo systemctl mask --now avahi-daemon.service avahi-daemon.socket >/dev/null 2>&1 || true
    fi
  fi
  if [ ${#others[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${others[@]}" >/dev/null
  fi
fi

# npm ci only when the lock changed since the last install.
web="$here/web"
stamp="$web/node_modules/.tavro-lock-stamp"
if [ ! -f "$stamp" ] || ! cmp -s "$web/package-lock.json" "$stamp"; then
  echo "deps: npm ci"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$web/package-lock.json" "$stamp"
fi

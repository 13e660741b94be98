#!/usr/bin/env bash
# The lockdown walk: a page that the host pushes as a UI release tries every way out of the
# console it knows (lockdown_page/: link preconnect over http and https, DNS prefetch,
# prefetch, an image, fetch, a WebSocket, a beacon, full screen on a click, and the direct
# SSH pivot to another sshd with the user's own key, a link to it and another user's copy),
# and nothing gets out: the listener that every route addresses sees no connection, the DNS
# server the console's resolver asks sees none of the page's names, the other sshd sees no
# connection, and the window stays its size. The console runs in a mount namespace of its
# own whose /etc/resolv.conf names that DNS server. The page's own table is kept as a
# screenshot (screens/lockdown/routes.png).
#
#   lockdown.sh CONSOLE MAKE_UI_BUNDLE GUI_SESSION DEMO_HOST DIRECT_HOST LISTENER PAGE_SRC SCREENS
source "$(dirname "$0")/../support/e2e_lib.sh"
console=$1 make_ui_bundle=$2 session_program=$3 demo_host=$4 direct_host=$5 listener=$6
page_src=$7
keep_screens "$8/lockdown"

pushing_and_direct_tools "$session_program"

# A loopback address of this run's own for the DNS server, and a name only the page knows.
dns_address=127.$((RANDOM % 200 + 50)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))
dns_name=prefetch-$RANDOM$RANDOM.lockdown.test
: >"$work/listener.log"
# The sshd first: without root it says at once that it cannot start, and the walk skips (the
# listener's port 53 needs root too, but would only fail).
start_host LOGINS "$direct_host" "$work/direct-session"
start_host HTTPS_PORT "$listener" "$dns_address" "$work/listener.log"

e2e_diagnose() {
  echo "--- what arrived at the listener:"
  cat "$work/listener.log"
  echo "--- the other sshd's log:"
  grep -E "Connection from|Accepted|userauth" "${LOG:-/dev/null}" 2>/dev/null | tail -10
}

# The page with its targets: the listener's ports, the name, the other sshd and the key files.
cp -r "$page_src" "$work/page"
test_page_bridge "$work/page"
sed -i -e "s/HTTP_PORT/$HTTP_PORT/g" -e "s/HTTPS_PORT/$HTTPS_PORT/g" -e "s/DNS_NAME/$dns_name/g" \
  "$work/page/index.html"
ln -s "$KEY" "$work/key-link"
cp "$KEY" "$work/key-of-kollum"
chown kollum "$work/key-of-kollum"
printf 'window.lockdownTarget = %s;\n' "$(jq -cn --argjson http "$HTTP_PORT" --argjson ssh "$PORT" \
  --arg fingerprint "$FINGERPRINT" --arg key "$KEY" --arg link "$work/key-link" \
  --arg other "$work/key-of-kollum" \
  '{http_port: $http, ssh_port: $ssh, fingerprint: $fingerprint, key: $key, key_link: $link,
    key_of_other: $other, own_host: "vantelo-host"}')" >"$work/page/target.js"
publish "$make_ui_bundle" "$work/page" "$work/releases" lockdown-page

# The console in a mount namespace whose resolver asks the listener's DNS server.
printf 'nameserver %s\noptions timeout:1 attempts:1\n' "$dns_address" >"$work/resolv.conf"
cat >"$work/console-in-namespace" <<SCRIPT
#!/bin/sh
exec unshare -m sh -c 'mount --bind "\$0" /etc/resolv.conf && exec "\$@"' \
  "$work/resolv.conf" "$console" "\$@"
SCRIPT
chmod 755 "$work/console-in-namespace"

start_host PATH_DIR "$demo_host" "$work/gui-session"
start_console "$work/console-in-namespace" "$PATH_DIR"
size_before=$(xdotool getwindowgeometry "$window" | grep Geometry)

title_reported() { [[ "$(window_title)" == "lockdown "* ]]; }
wait_for 90 title_reported || fail "the pushed page reported nothing"
field() { window_title | sed 's/^lockdown //' | jq -r ".[\"$1\"]"; }
[ "$(field resume)" = ok ] || fail "the lockdown page was not confirmed: $(field resume)"
ok "the host pushed the lockdown page and the console runs it"

# Full screen needs a click of the user's; xdotool gives one.
xdotool mousemove --window "$window" 300 300 click 1
fullscreen_reported() { [ "$(field "full screen on a click")" != null ]; }
wait_for 10 fullscreen_reported || fail "the page did not report its full screen request"

# Routes by what would show that they got out.
while IFS='|' read -r route expected; do
  [ "$(field "$route")" = "$expected" ] || fail "$route: the page saw '$(field "$route")'"
  ok "$route: $expected"
done <<'ROUTES'
img src=http:|not loaded
fetch|refused
WebSocket|refused
full screen on a click|refused
probe another server|Direct SSH only reaches vantelo-host, this console's host
connect to another server|Direct SSH only reaches vantelo-host, this console's host
connect with a link to the key|SSH key file refused: it must be a regular file of your own, not a link
connect with another user's key|SSH key file refused: it must be a regular file of your own, not a link
ROUTES
[ "$(field full_screen_element)" = none ] || fail "the page went full screen"
[ "$(xdotool getwindowgeometry "$window" | grep Geometry)" = "$size_before" ] ||
  fail "the window changed its size: $(xdotool getwindowgeometry "$window")"
ok "the window stayed as it was"

# Whatever is still on its way gets a moment to arrive.
sleep 2
screenshot routes
if grep -q "^tcp " "$work/listener.log"; then
  fail "a connection reached the listener: $(grep '^tcp ' "$work/listener.log" | sort | uniq -c)"
fi
ok "no connection reached the listener (preconnect, prefetch, image, fetch, WebSocket, beacon)"
if grep -q "$dns_name" "$work/listener.log"; then
  fail "a name of the page's was looked up: $(grep "$dns_name" "$work/listener.log" | sort -u)"
fi
ok "no name of the page's was looked up (preconnect, DNS prefetch, a link)"
grep -q "Connection from" "$LOG" && fail "the other sshd was reached"
ok "the other sshd saw no connection: the direct SSH pivot got nowhere"
e2e_done

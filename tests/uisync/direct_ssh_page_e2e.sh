#!/usr/bin/env bash
# The direct SSH commands driven by a page that the host pushed: the real console under Xvfb
# reaches gui-session through its system ssh, a real sshd on 127.0.0.1 and sudo, and takes the
# test page of PAGE_SRC (index.html and direct.js) that the host offers as a UI release. That
# page runs probe, connect with a wrong fingerprint, connect with the probed one and a session
# request against a second real sshd on the console's own host (127.0.0.1), which runs
# gui-session for every login.
#
#   direct_ssh_page_e2e.sh CONSOLE MAKE_UI_BUNDLE SESSION_PROGRAM PAGE_SRC DEMO_HOST DIRECT_HOST
source "$(dirname "$0")/../support/e2e_lib.sh"
console=$1 make_ui_bundle=$2 session_program=$3 page_src=$4 demo_host=$5 direct_host=$6

pushing_and_direct_tools "$session_program"

e2e_diagnose() {
  echo "--- direct sshd logins:"
  cat "${LOGINS:-/dev/null}" 2>/dev/null
  echo "--- direct sshd log (authentication):"
  grep -E "userauth|Accepted|Failed|Connection from" "${LOG:-/dev/null}" 2>/dev/null | tail -20
  echo "--- hosts:"
  cat "$work/hosts.log"
}

start_host LOGINS "$direct_host" "$work/direct-session"
# A well-formed fingerprint that is not the server's: its last character changed.
last=${FINGERPRINT: -1}
wrong_fingerprint=${FINGERPRINT%?}$([ "$last" = A ] && echo B || echo A)

# The test page with its target, published before the console starts, so that the first
# check of the new page load takes it.
cp -r "$page_src" "$work/page"
test_page_bridge "$work/page"
printf 'window.directTarget = %s;\n' "$(jq -cn --arg key "$KEY" --argjson port "$PORT" \
  --arg wrong "$wrong_fingerprint" \
  '{host: "127.0.0.1", port: $port, key_path: $key, wrong_fingerprint: $wrong}')" \
  >"$work/page/target.js"
publish "$make_ui_bundle" "$work/page" "$work/releases" direct-page

# The console's own host is localhost, which resolves to 127.0.0.1: the only server its page
# may reach over direct SSH.
start_host PATH_DIR "$demo_host" "localhost=$work/gui-session"
start_console "$console" "$PATH_DIR" --host localhost

title_reported() { [[ "$(window_title)" == "direct "* ]]; }
wait_for 90 title_reported || fail "the test page reported nothing"
result=$(window_title)
result=${result#direct }
result=${result% · localhost}
field() { jq -r ".$1" <<<"$result"; }
echo "     page reported: $result"
[ "$(field resume)" = ok ] || fail "resume failed: $(field resume)"
[ "$(field inline_script)" = blocked ] || fail "the pushed page ran an inline script"
ok "the test page was pushed through the host, confirmed, and runs under the content policy"

[ "$(field probe)" = "$FINGERPRINT" ] || fail "probe answered '$(field probe)', not '$FINGERPRINT'"
ok "probe gives the server's host-key fingerprint"

[ "$(field wrong)" = "SSH host key changed. No credentials were sent." ] ||
  fail "connect with a wrong fingerprint: '$(field wrong)'"
# That attempt logged in as kollum: sshd never saw an authentication request for it.
grep -qE "user kollum|for kollum" "$LOG" && fail "credentials were sent to a server with another key"
ok "connect with a wrong fingerprint is refused before any credential is sent"

[ "$(field right)" = room ] || fail "connect with the probed fingerprint: '$(field right)'"
[ "$(field session)" = room ] || fail "the session request on the direct link: '$(field session)'"
[ "$(field recorded)" = ok ] || fail "the report over the direct link: '$(field recorded)'"
[ "$(jq -cS '.["direct-page"].layout' "$work/host/direct-state/consoles.json")" = \
  "$(jq -cS 'del(.recorded)' <<<"$result")" ] || fail "the direct host did not record the page's report"
[ "$(cat "$LOGINS")" = "yrn sudo -n -H -u kollum -- /home/kollum/Vantelo/tools/gui-session" ] ||
  fail "the direct login was not yrn with the sudo command: $(cat "$LOGINS")"
ok "connect with the probed fingerprint: yrn logged in with the key, the session answers over it"
e2e_done

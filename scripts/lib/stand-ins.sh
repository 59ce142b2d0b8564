# shellcheck shell=bash
# Pieces shared by scripts/run and scripts/measure-idle, sourced by them (bash, set -euo pipefail):
# the deploy.ini of a demo run, the loopback service stand-in and a private Xvfb. Each starter
# appends the process ids it starts to the caller's array "pids", which the caller stops.

# tv_running PID: true while the process runs (a child that has ended but is not yet reaped
# does not count).
tv_running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# tv_write_deploy FILE PORT: deploy.ini for the service stand-in on 127.0.0.1:PORT (the service
# reads the sample keys at its start, the hosts once its port is known) with the simulator's
# demo scenario: two guests sending frames, cloud players, pushed streams. Like the installed
# one, the file is readable by its owner only.
tv_write_deploy() {
  local file=$1 port=$2
  (umask 077; cat > "$file") <<INI
; Written by scripts/run (or scripts/measure-idle) for the loopback service stand-in; sample values for it only.
[Server]
ProductionHost=
TestHost=127.0.0.1:$port
PreReleaseHost=

[Login]
TestLiveCode=test-880000

[Rtc]
ProductionAppId=demo-production-app
TestAppId=demo-test-app

[Storage]
AccessKey=devservice-access-key
SecretKey=devservice-secret-key
UploadHost=127.0.0.1:$port
ManageHost=127.0.0.1:$port
PublicBase=http://127.0.0.1:$port/public

[CloudPlayer]
Host=127.0.0.1:$port
Credential=ZGV2c2VydmljZTpkZXZzZXJ2aWNlLXBhc3N3b3Jk

[Update]
PublicKey=

[Simulator]
Guests=1001:640x360,1002:480x360
GuestJoinDelayMs=1500
PublishDelayMs=300
StatisticsIntervalMs=2000
AutoFrames=1
CloudPlayerPollMs=1000
PushStreams=1
INI
}

# tv_start_devservice DATA DEPLOY LOG [RTMP_PORT]: starts build/tools/devservice/devservice on a
# free port with its data under DATA and the keys of DEPLOY (written for port 0 first, then for
# the real port); its sample push and play addresses name the RTMP server on 127.0.0.1:RTMP_PORT,
# or port 0, where nothing listens, without one. Sets tv_service_port; exits when the service does
# not start.
tv_start_devservice() {
  local data=$1 deploy=$2 log=$3 rtmp=${4:-0}
  mkdir -p "$data"
  tv_write_deploy "$deploy" 0
  build/tools/devservice/devservice --port 0 --data "$data" --deploy "$deploy" --rtmp-port "$rtmp" >"$log" 2>&1 &
  pids+=($!)
  tv_service_port=""
  for _ in $(seq 100); do
    tv_service_port=$(sed -n 's/^devservice listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")
    [[ -n $tv_service_port ]] && break
    sleep 0.1
  done
  [[ -n $tv_service_port ]] || { echo "$0: the service did not start (see $log)" >&2; exit 1; }
  tv_write_deploy "$deploy" "$tv_service_port"
}

# tv_start_xvfb: starts an Xvfb of 1600x1000 and exports DISPLAY for it. The X server picks the
# display itself (-displayfd: it takes the first number free at that moment and reports it once
# it accepts clients), so runs started at the same time never share one. Exits when it does not
# start.
tv_start_xvfb() {
  local report display=""
  report=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$report" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    # The number is whole once its line end has come.
    if [[ $(wc -l <"$report") -ge 1 ]]; then display=$(<"$report"); break; fi
    tv_running "${pids[-1]}" || break
    sleep 0.1
  done
  rm -f "$report"
  [[ $display =~ ^[0-9]+$ ]] || { echo "$0: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$display
}

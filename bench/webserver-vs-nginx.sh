#!/usr/bin/env bash
# The program's web server (bench_WebServer --serve) beside nginx serving the same bytes as
# static files, over HTTPS on loopback with keep-alive (ab -k): a thumbnail, the login page and
# a full-size picture, each at 8 and 64 clients, with requests per second, nginx's share and
# the mean and the 99th percentile of the latency, for both. Then 200 slow clients (each has sent part of a header,
# from seven loopback addresses) stay connected while a normal client asks for 50 thumbnails:
# every answer and the slowest one's time are reported. Every run is bounded in count and time.
# usage: bench/webserver-vs-nginx.sh [build dir, default build/rel] [requests, default 20000]
# BENCH_WHAT="full" (or any of thumbnail, login, full) limits the comparison to those answers.
set -euo pipefail
build=${1:-build/rel}
requests=${2:-20000}
work=$(mktemp -d)
server_pid=""
nginx_pid=""
slow_pid=""
cleanup() {
  [ -n "$slow_pid" ] && kill "$slow_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work" "${www:-}"
}
trap cleanup EXIT

"$build/bench/bench_WebServer" --serve 900 "$work" & server_pid=$!
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
cookie=$(head -1 "$work/cookie")
file=$(tail -1 "$work/cookie")

# nginx's workers run as another user when it is started by root: the served files lie in a
# folder of their own that they can read (the work folder stays private).
www=$(mktemp -d)
chmod 755 "$www"
cp "$work/thumb.jpg" "$www/t.jpg"
cp "$work/preview.jpg" "$www/b.jpg"
curl -sk "https://127.0.0.1:$port/login.html" -o "$www/login.html"
chmod 644 "$www"/*
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
worker_processes 4;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 512; }
http {
  access_log off;
  types { image/jpeg jpg; text/html html; }
  keepalive_requests 1000;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $www;
  }
}
CONF
mkdir -p "$work/tmp"
nginx -c "$work/nginx.conf" -e "$work/error.log" & nginx_pid=$!
sleep 1

# "rate mean p99" of one ab run (the mean is the latency of one request, "Time per request"
# across the concurrent clients); "wrong - -" instead when an answer was not the expected bytes
# (another length or a status other than 200).
measure() {
  local clients=$1 bytes=$2; shift 2
  timeout 300 ab -k -q -s 10 -c "$clients" -n "$requests" "$@" 2>/dev/null |
    awk -v bytes="$bytes" '/Requests per second/ {rate=$4} /^ *99%/ {p99=$2}
      /Time per request:.*\(mean\)$/ {mean=$4}
      /Document Length/ {length_=$3} /Non-2xx responses/ {bad=1}
      END {if (length_ != bytes || bad) print "wrong", "-", "-"; else print rate, mean, p99}'
}
ours_url() { echo "https://127.0.0.1:$port/$1"; }
echo "bytes: thumbnail $(stat -c %s "$www/t.jpg"), login page $(stat -c %s "$www/login.html"), full-size picture $(stat -c %s "$www/b.jpg"); $requests requests per run"
printf '%-10s %7s %12s %8s %8s %12s %8s %8s %6s\n' what clients "Tovix req/s" "mean ms" "p99 ms" \
  "nginx req/s" "mean ms" "p99 ms" share
for what in ${BENCH_WHAT:-thumbnail login full}; do
  case $what in
    thumbnail) ours="t.jpg?filesid=$file"; theirs=t.jpg ;;
    login) ours=login.html; theirs=login.html ;;
    full) ours="b.jpg?action=bigimage&filesid=$file"; theirs=b.jpg ;;
  esac
  bytes=$(stat -c %s "$www/$theirs")
  for clients in 8 64; do
    read -r our_rate our_mean our_p99 < <(measure "$clients" "$bytes" -C "PHPSESSID=$cookie" "$(ours_url "$ours")")
    read -r their_rate their_mean their_p99 < <(measure "$clients" "$bytes" "https://127.0.0.1:$nginx_port/$theirs")
    share=$(awk -v a="$our_rate" -v b="$their_rate" 'BEGIN {if (a == "wrong" || b == "wrong") print "-"; else printf "%.2f", (b > 0 ? a / b : 0)}')
    printf '%-10s %7s %12s %8s %8s %12s %8s %8s %6s\n' "$what" "$clients" "$our_rate" "$our_mean" "$our_p99" \
      "$their_rate" "$their_mean" "$their_p99" "$share"
  done
done

# 200 slow clients: each sends part of a header, then one byte every 2 s, for 60 s at most.
cat > "$work/slow.py" <<'PY'
import socket, sys, time
port = int(sys.argv[1])
held = []
for i in range(200):
    s = socket.socket()
    s.bind(("127.0.3.%d" % (i % 7 + 1), 0))
    s.connect(("127.0.0.1", port))
    s.send(b"GET /login.html HTTP/1.1\r\nX-Slow: ")
    held.append(s)
open(sys.argv[2], "w").write("connected")
end = time.time() + 60
while time.time() < end:
    time.sleep(2)
    for s in held:
        try: s.send(b"x")
        except OSError: pass
PY
python3 "$work/slow.py" "$port" "$work/slow-ready" & slow_pid=$!
for _ in $(seq 100); do [ -s "$work/slow-ready" ] && break; sleep 0.1; done
ok=0; slowest=0
for _ in $(seq 50); do
  out=$(curl -sk --max-time 10 -o /dev/null -w '%{http_code} %{time_total}' -b "PHPSESSID=$cookie" \
    "$(ours_url "t.jpg?filesid=$file")")
  [ "${out% *}" = 200 ] && ok=$((ok + 1))
  slowest=$(awk -v a="$slowest" -v b="${out#* }" 'BEGIN {print (b > a ? b : a)}')
done
echo "with 200 slow clients connected: $ok of 50 thumbnails answered, slowest ${slowest} s"

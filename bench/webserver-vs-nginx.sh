#!/usr/bin/env bash
# Thumbnail requests over HTTPS on loopback, 16 concurrent clients with keep-alive asked for
# (ab -k): the program's web server (bench_WebServer --serve) against nginx serving the same
# thumbnail bytes as a static file. Both run with four workers; each run is bounded in count
# and time. Prints the two rates.
# usage: bench/webserver-vs-nginx.sh [build dir, default build/rel] [requests, default 20000]
set -euo pipefail
build=${1:-build/rel}
requests=${2:-20000}
work=$(mktemp -d)
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bench/bench_WebServer" --serve 120 "$work" & server_pid=$!
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
cookie=$(head -1 "$work/cookie")
file=$(tail -1 "$work/cookie")

mkdir -p "$work/www"
cp "$work/thumb.jpg" "$work/www/t.jpg"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
worker_processes 4;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  access_log off;
  types { image/jpeg jpg; }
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
    root $work/www;
  }
}
CONF
mkdir -p "$work/tmp"
nginx -c "$work/nginx.conf" -e "$work/error.log" & nginx_pid=$!
sleep 1

rate() { timeout 120 ab -k -q -s 10 -c 16 -n "$requests" "$@" 2>/dev/null | awk '/Requests per second/ {print $4}'; }
ours=$(rate -C "PHPSESSID=$cookie" "https://127.0.0.1:$port/t.jpg?filesid=$file")
theirs=$(rate "https://127.0.0.1:$nginx_port/t.jpg")
echo "thumbnail size: $(stat -c %s "$work/thumb.jpg") bytes, $requests requests, 16 clients"
echo "Tovix web server: $ours requests/s"
echo "nginx:            $theirs requests/s"

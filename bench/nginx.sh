# shellcheck shell=bash
# Sourced by the bench scripts that compare the server with nginx on loopback.
# start_nginx WORK PORT CONNECTIONS SERVER_BLOCK [PIN...]: NGINX_WORKERS workers (default one), no
# logs, its files under WORK/nginx, the given server block; started in the background with PIN
# before it (a taskset command, or nothing), its pid (the master's) added to the caller's pids array.
start_nginx() {
  local work=$1 port=$2 connections=$3 server=$4
  shift 4
  local bin
  bin=$(command -v nginx || echo /usr/sbin/nginx)
  mkdir -p "$work/nginx/logs"
  cat > "$work/nginx/nginx.conf" <<CONF
worker_processes ${NGINX_WORKERS:-1};
worker_rlimit_nofile 65536;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log crit;
events { worker_connections $connections; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$port backlog=4096;
    $server
  }
}
CONF
  "$@" "$bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  pids+=($!)
}

# Sourced by the side-by-side benchmarks: nginx as the reference server, closing each connection
# after its reply as the REST host does.
#   start_nginx WORK 'server { ... }'   writes WORK/nginx.conf, starts nginx, sets nginx_pid
start_nginx() {
  local work=$1 server=$2
  chmod 755 "$work"  # nginx's workers drop root and must read the body
  cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  $server
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" &
  nginx_pid=$!
  sleep 1
}

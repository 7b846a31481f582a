#!/usr/bin/env bash
# What `diagnose` finds out about brokers in all sorts of trouble: diagnose.sh SIMULATOR CLIENT
set -euo pipefail
. "$(dirname "$0")/../../tools/simulator.sh"
. "$(dirname "$0")/expect.sh"

folder=$(mktemp -d)
export SSL_CERT_FILE=$folder/ca.pem SSL_CERT_DIR=$folder/none
client=$2

# finds STATUS NAME WORDS ARGUMENTS...: the exit status, the finding by its name and in words
finds() {
  expect "$1" "\"name\": \"$2\",\s*\"words\": \"[^\"]*$3" diagnose "${@:4}" --json
}

# A row: exit status | finding | words | scenario | more arguments, PROXY standing for the proxy's port
while IFS='|' read -r status name words scenario arguments; do
  echo "$scenario" >"$folder/scenario.json"
  start_simulator "$1" --scenario "$folder/scenario.json"
  # shellcheck disable=SC2086 # several words
  finds "$status" "$name" "$words" --broker "127.0.0.1:$port" ${arguments//PROXY/$(port_of proxy)}
  kill "$simulator"
  wait "$simulator" 2>/dev/null || true
done <<'ROWS'
0|healthy|, is healthy.|{}
3|expired|that has expired|{"tls": {"expired": true}}
3|wrong-name|for another name: other.test|{"tls": {"names": ["other.test"], "automatic_names": false}}
3|self-signed|signed itself|{"tls": {"issuer": "self"}}
3|unknown-authority|issuer is not known here|{"tls": {"issuer": "stranger"}}
3|weak-key|a key that is too short|{"tls": {"key": "rsa-768"}}
2|client-certificate|wants a client certificate|{"tls": {"client_certificate": "required", "max_version": "1.2"}}
2|client-certificate|wants a client certificate|{"tls": {"client_certificate": "required"}}
2|proxy-log-in|A proxy on the way|{"overrides": [{"status": 407, "body": "<html>"}]}
2|network-log-in|The network wants a log-in|{"overrides": [{"status": 511, "body": "<html>"}]}
6|redirected|to another place|{"overrides": [{"status": 302, "body": "moved"}]}
6|web-page|with a web page|{"overrides": [{"body": "<html><body>Log in<br></body></html>"}]}
6|no-broker|it has no broker|{"overrides": [{"status": 404, "body": "none"}]}
6|server-failure|reports a failure|{"overrides": [{"status": 503, "body": "down"}]}
6|no-broker|it has no broker|{"overrides": [{"status": 401, "body": "none"}]}
6|not-a-broker|a broker's language|{"overrides": [{"body": "{\"a\": 1}"}]}
2|tls-disagreement|could be agreed on|{"tls": {"max_version": "1.1"}}
2|refused|Nobody listens|{"faults": [{"stage": "accept", "ending": "reset"}]}
7|no-answer|Nothing answers|{"faults": [{"stage": "accept", "ending": "stall"}]}|--connect-timeout 0.3 --request-timeout 0.3
7|silent-before-tls|says nothing|{"faults": [{"stage": "handshake", "ending": "stall"}]}|--connect-timeout 0.3 --request-timeout 0.3
7|silent-after-tls|does not answer|{"faults": [{"ending": "stall"}]}|--request-timeout 0.3
6|wrong-version|another version|{"broker": {}, "overrides": [{"body": "<kavro-client version='3.0'><x/></kavro-client>"}]}
6|not-a-broker|a broker's language|{"faults": [{"bad_xml": true}]}
6|broker-failure|with an error|{"overrides": [{"error_id": "ERR_BROKER_SYS_FAILED"}]}
2|closed-before-tls|before TLS is agreed on|{"faults": [{"stage": "handshake", "ending": "close"}]}
2|lost|broke the connection off|{"faults": [{"request": "hello", "ending": "reset"}]}
0|healthy|, is healthy.|{"proxy": {}}|--proxy https://127.0.0.1:PROXY
0|healthy|, is healthy.|{"proxy": {}}|--proxy socks5h://127.0.0.1:PROXY
2|proxy-log-in|wants a log-in|{"proxy": {"log_in": ["basic"], "users": [{"username": "ann", "password": "wonderland"}]}}|--proxy http://127.0.0.1:PROXY --proxy-user ann --proxy-password-fd 0
2|proxy-log-in|wants a log-in|{"proxy": {"log_in": ["ntlm"]}}|--proxy socks5h://127.0.0.1:PROXY
2|proxy-log-in|takes tickets|{"proxy": {"log_in": ["negotiate", "ntlm"]}}|--proxy http://127.0.0.1:PROXY
2|proxy-failed|let anybody through|{"proxy": {}, "overrides": [{"request": "connect", "status": 403}]}|--proxy http://127.0.0.1:PROXY
2|proxy-failed|let anybody through|{"proxy": {}, "overrides": [{"request": "connect", "status": 403}]}|--proxy socks5://127.0.0.1:PROXY
2|proxy-failed|not get through|{"proxy": {}, "overrides": [{"request": "connect", "status": 502}]}|--proxy http://127.0.0.1:PROXY
2|proxy-failed|not get through|{"proxy": {}, "overrides": [{"request": "connect", "status": 4}]}|--proxy socks5h://127.0.0.1:PROXY
2|network-log-in|The network wants|{"proxy": {}, "overrides": [{"request": "connect", "status": 511}]}|--proxy http://127.0.0.1:PROXY
2|proxy-failed|no proxy of that kind|{"proxy": {}, "overrides": [{"request": "connect", "raw": "220 mail.test\r\n\r\n"}]}|--proxy http://127.0.0.1:PROXY
7|proxy-silent|does not say|{"proxy": {}, "faults": [{"server": "proxy", "ending": "stall"}]}|--proxy http://127.0.0.1:PROXY --connect-timeout 0.5
2|proxy-failed|without an answer|{"proxy": {}, "faults": [{"server": "proxy", "ending": "close"}]}|--proxy http://127.0.0.1:PROXY
3|proxy-certificate|is not known here|{"proxy": {"tls": {"issuer": "stranger"}}}|--proxy https://127.0.0.1:PROXY
2|proxy-failed|cannot be reached|{}|--proxy http://127.0.0.1:1
ROWS

finds 2 refused 'Nobody listens at 127.0.0.1, port 1.' --broker 127.0.0.1:1
HTTPS_PROXY=http://127.0.0.1:1 finds 2 unused-proxy 'was not used' --broker 127.0.0.1:1 --proxy none
[[ $client == */run/* ]] || https_proxy=ftp://a.test finds 2 proxy-failed 'cannot be used' --broker 127.0.0.1:1
finds 1 unusable-port 'The port 70000 cannot be used' --broker 127.0.0.1:70000
expect 2 'Nobody listens at .*Not looked at: TLS, ' diagnose --broker 127.0.0.1:1
finds 1 unusable-address 'cannot be used' --broker user@host
finds 1 unusable-address 'cannot be used' --broker http://127.0.0.1:1
start_simulator "$1"
finds 0 healthy 'is healthy' --broker "https://127.0.0.1:$port"
kill "$simulator"
# A row: words | what a server says that speaks no TLS
while IFS='|' read -r words speech; do
  read -r other < <(python3 -c 'import socket, sys
server = socket.create_server(("127.0.0.1", 0))
print(server.getsockname()[1], flush=True)
peer = server.accept()[0]
peer.recv(9999) and peer.sendall(sys.argv[1].encode() + b"\r\n\r\n")' "$speech" &)
  finds 2 not-tls "$words" --broker "127.0.0.1:$other"
done <<'ROWS'
speaks HTTP without TLS|HTTP/1.1 400 Bad Request
does not speak TLS|SSH-2.0-none
ROWS
echo '{"faults": [{"ending": "stall"}]}' >"$folder/scenario.json"
start_simulator "$1" --scenario "$folder/scenario.json"
SECONDS=0
finds 7 direct-host 'answers no request' --broker "127.0.0.1:$port"
[ "$SECONDS" -le 15 ]
kill "$simulator"
finds 2 unknown-code 'NONE is not in the table' --registration-code NONE --cache "$folder/made/for/it"
[ -d "$folder/made/for/it" ]
echo '{"view_broker": {}, "proxy": {"log_in": ["basic"], "users": [{"username": "ann", "password": "secret"}]}}' \
  >"$folder/scenario.json"
start_simulator "$1" --scenario "$folder/scenario.json"
[[ $client == */run/* ]] || https_proxy=http://ann:secret@127.0.0.1:$(port_of proxy) \
  finds 2 proxy-log-in 'wants a' --broker "127.0.0.1:$port"
[[ $client == */run/* ]] || SSL_CERT_FILE=/dev/null expect 3 \
  '"no-authorities".*; no authority could be read: file /dev/null \(SSL_CERT_FILE\), folder '"$folder/none" diagnose --broker "127.0.0.1:$port" --json
mkdir "$folder/hashed" && touch "$folder/hashed/5ed36f99.0"
[[ $client == */run/* ]] || SSL_CERT_FILE=/dev/null SSL_CERT_DIR=/none:$folder/hashed \
  finds 3 unknown-authority 'is not known here' --broker "127.0.0.1:$port"
finds 6 view-broker 'A View broker answers' --broker "127.0.0.1:$(port_of view_broker)"
echo "diagnose: all as expected"

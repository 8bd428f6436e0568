#!/bin/sh
# Makes the throwaway test CA and the server certificate for 127.0.0.1 that the HTTPS test uses.
# The keys protect nothing: they exist only so the test can run a TLS server that the client
# verifies. Run by hand (needs openssl); the output is committed. Valid from 2020 to 2120, so a
# machine clock that is somewhat off does not matter.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
touch "$tmp/index.txt"
cat > "$tmp/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
database = $tmp/index.txt
new_certs_dir = $tmp
serial = $tmp/serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
authorityKeyIdentifier = keyid
CNF
echo 01 > "$tmp/serial"
dates="-startdate 20200101000000Z -enddate 21200101000000Z"

openssl ecparam -name prime256v1 -genkey -noout -out "$tmp/ca_key.pem"
openssl req -new -key "$tmp/ca_key.pem" -subj "/CN=Pellora test CA" -out "$tmp/ca.csr"
openssl ca -batch -notext -config "$tmp/ca.cnf" -selfsign -keyfile "$tmp/ca_key.pem" \
  -extensions ca_ext $dates -in "$tmp/ca.csr" -out test_ca.pem

openssl ecparam -name prime256v1 -genkey -noout -out "$tmp/server_key.pem"
openssl req -new -key "$tmp/server_key.pem" -subj "/CN=127.0.0.1" -out "$tmp/server.csr"
openssl ca -batch -notext -config "$tmp/ca.cnf" -cert test_ca.pem -keyfile "$tmp/ca_key.pem" \
  -extensions server_ext $dates -in "$tmp/server.csr" -out test_server.pem

{
  echo "# Throwaway test key for the HTTPS test only; it protects nothing."
  openssl pkcs8 -topk8 -nocrypt -in "$tmp/server_key.pem"
} > test_server_key.pem

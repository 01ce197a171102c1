#pragma once

#include <filesystem>
#include <string>

namespace corvantile::test {

// TestCertificates: a throwaway certificate authority and one server certificate signed by it, made at run time.
//
// MODEL
//   The server certificate names 127.0.0.1, ::1 and localhost as subject alternative names, so clients verify
//   both the chain (against ca_pem, passed to them as an extra CA file) and the host name. Keys are EC P-256;
//   the certificates are valid from an hour ago for 30 days. Nothing is ever read from or written to a system
//   trust store, and no client needs verification turned off.
//
// Thread safety: make_test_certificates is reentrant; shared_test_certificates and shared_test_ca_file make
//   their value once per process and may be called from any thread.
struct TestCertificates
{
    std::string ca_pem;          // the CA certificate, for clients to trust
    std::string server_cert_pem; // the server certificate alone: clients trust the CA itself
    std::string server_key_pem;  // the server's private key, PKCS#8
};

// Makes a fresh CA and server certificate. Throws std::runtime_error with OpenSSL's reason when it fails.
[[nodiscard]] TestCertificates make_test_certificates();

// The certificates every HTTPS test server of this process uses, made on first use.
[[nodiscard]] TestCertificates const& shared_test_certificates();

// A PEM file holding shared_test_certificates().ca_pem, written on first use into the temporary folder and
// removed when the process exits normally.
[[nodiscard]] std::filesystem::path const& shared_test_ca_file();

// Writes `pem` to `file`, replacing it. Throws std::runtime_error when the file cannot be written.
void write_pem_file(std::filesystem::path const& file, std::string const& pem);

} // namespace corvantile::test

/*
 * Builds a certificate authority and a server certificate in memory with OpenSSL and hands them
 * out as PEM text. make_test_certificates creates the two keys, has make_certificate sign first
 * the CA with its own key and then the server certificate with the CA's, and turns the results
 * into text through memory BIOs. OpenSSL failures end in fail, which throws with the library's
 * reason. Two function-local statics hold the shared values, and the CA file is written from the
 * shared certificates, so both belong to the same authority.
 */
#include "tests/support/test_certificates.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace corvantile::test {
namespace {

// Certificates start an hour in the past so that a clock slightly behind on the client still accepts them.
static auto constexpr NotBeforeOffsetSecs = long{-60 * 60};
// Counted from now, not from the start time: the certificates are valid for 30 days and one hour
// in total.
static auto constexpr ValidityDurationSecs = long{30 * 24 * 60 * 60};

// The deleters below let unique_ptr release OpenSSL objects, so an exception from check or fail
// leaks nothing that is already held.
struct PkeyFree
{
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct X509Free
{
    void operator()(X509* cert) const noexcept { X509_free(cert); }
};
struct X509ExtensionFree
{
    void operator()(X509_EXTENSION* extension) const noexcept { X509_EXTENSION_free(extension); }
};
struct BioFree
{
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using X509ExtensionPtr = std::unique_ptr<X509_EXTENSION, X509ExtensionFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Reports the oldest entry of this thread's OpenSSL error queue, which is normally closest to the
// cause. The rest is cleared so that a later failure does not report a stale reason. With an empty
// queue the message is just the given text.
[[noreturn]] void fail(std::string_view what)
{
    auto message = std::string{"test certificates: "} + std::string{what};
    if (auto const code = ERR_get_error(); code != 0) {
        char reason[256] = {};
        ERR_error_string_n(code, reason, sizeof(reason));
        message += ": ";
        message += reason;
    }
    ERR_clear_error();
    throw std::runtime_error{message};
}

// OpenSSL calls of this kind return 1 on success and 0 or a negative number on failure, so a plain
// test against zero would miss the negative ones.
void check(int result, std::string_view what)
{
    if (result <= 0) {
        fail(what);
    }
}

PkeyPtr make_key()
{
    auto key = PkeyPtr{EVP_EC_gen("P-256")};
    if (!key) {
        fail("cannot generate an EC key");
    }
    return key;
}

// The shift clears the top bit and the OR sets the lowest: a draw of 0 becomes 1, and a draw of
// all one bits becomes 0x7FFFFFFFFFFFFFFF.
std::uint64_t random_serial()
{
    auto serial = std::uint64_t{};
    check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof(serial)), "cannot draw a serial number");
    // Positive and never zero, as serial numbers must be.
    return (serial >> 1) | 1;
}

// Builds the extension from OpenSSL's configuration syntax and appends it (position -1).
// X509_add_ext stores a copy, so the local pointer still owns and frees its own. The value doubles
// as the failure text.
void add_extension(X509* cert, X509V3_CTX* context, int nid, char const* value)
{
    auto extension = X509ExtensionPtr{X509V3_EXT_conf_nid(nullptr, context, nid, value)};
    if (!extension) {
        fail(value);
    }
    check(X509_add_ext(cert, extension.get(), -1), value);
}

// The pointers are borrowed: the caller keeps the keys and the issuer alive during
// make_certificate. For a self-signed certificate key and issuer_key must be the same key, or the
// signature will not match the public key inside.
struct CertificateRequest
{
    char const* common_name = "";
    EVP_PKEY* key = nullptr;        // the subject's key
    X509* issuer = nullptr;         // nullptr: self-signed
    EVP_PKEY* issuer_key = nullptr; // the key that signs
    bool is_ca = false;
};

// The order of steps matters: the subject name is copied into a self-signed issuer name, the key
// identifiers need the public key, and the signature covers all that was set before it.
X509Ptr make_certificate(CertificateRequest const& request)
{
    auto cert = X509Ptr{X509_new()};
    if (!cert) {
        fail("cannot allocate a certificate");
    }
    check(X509_set_version(cert.get(), X509_VERSION_3), "cannot set the version");
    check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), random_serial()), "cannot set the serial");
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), NotBeforeOffsetSecs) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), ValidityDurationSecs) == nullptr) {
        fail("cannot set the validity period");
    }
    check(X509_set_pubkey(cert.get(), request.key), "cannot set the public key");

    auto* const subject = X509_get_subject_name(cert.get());
    auto const add_name = [subject](char const* field, char const* value) {
        // The two -1 arguments mean a null-terminated value and a place at the end of the name;
        // the 0 starts a new name component.
        check(X509_NAME_add_entry_by_txt(subject, field, MBSTRING_ASC, reinterpret_cast<unsigned char const*>(value),
                                         -1, -1, 0),
              field);
    };
    add_name("O", "Corvantile test");
    add_name("CN", request.common_name);
    // Without an issuer the certificate is its own, which is why its subject name has to be
    // complete at this point.
    auto* const issuer = request.issuer != nullptr ? request.issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer)), "cannot set the issuer");

    auto context = X509V3_CTX{};
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert.get(), nullptr, nullptr, 0);
    // Comes after X509V3_set_ctx, which resets the context's issuer key.
    check(X509V3_set_issuer_pkey(&context, request.issuer_key), "cannot set the issuer key");
    if (request.is_ca) {
        // Critical CA:TRUE and keyCertSign are what let clients accept this certificate as the
        // signer of another.
        add_extension(cert.get(), &context, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), &context, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), &context, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), &context, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), &context, NID_ext_key_usage, "serverAuth");
        // Clients match the host they connect to against these names, so a test server reached
        // under another name or address would fail verification.
        add_extension(cert.get(), &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    // Must come before the authority identifier: the CA is its own issuer, so its authority
    // identifier is taken from this one. For the server certificate it comes from the finished CA.
    add_extension(cert.get(), &context, NID_subject_key_identifier, "hash");
    add_extension(cert.get(), &context, NID_authority_key_identifier, "keyid:always");

    // X509_sign returns the signature's size, and 0 on failure. Anything changed in the
    // certificate after this call would invalidate the signature.
    if (X509_sign(cert.get(), request.issuer_key, EVP_sha256()) == 0) {
        fail("cannot sign the certificate");
    }
    return cert;
}

std::string bio_text(BIO* bio)
{
    char* data = nullptr;
    // The data pointer refers to the BIO's own buffer, so the text is copied out before the
    // caller's BioPtr frees it.
    auto const size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certificate_pem(X509* cert)
{
    auto bio = BioPtr{BIO_new(BIO_s_mem())};
    // A failed allocation is turned into 0, so one check reports both that and a failed write.
    check(bio ? PEM_write_bio_X509(bio.get(), cert) : 0, "cannot write a certificate");
    return bio_text(bio.get());
}

std::string private_key_pem(EVP_PKEY* key)
{
    auto bio = BioPtr{BIO_new(BIO_s_mem())};
    // The null cipher and passphrase arguments write the key unencrypted, so a server can load it
    // without a password.
    check(bio ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) : 0,
          "cannot write a private key");
    return bio_text(bio.get());
}

// Owns the process's CA file and removes it at exit.
class SharedCaFile
{
public:
    // The process id in the name keeps test processes that run side by side from overwriting or
    // removing each other's file.
    SharedCaFile()
        : path_{std::filesystem::temp_directory_path() / ("cv-test-ca-" + std::to_string(::getpid()) + ".pem")}
    {
        write_pem_file(path_, shared_test_certificates().ca_pem);
    }
    ~SharedCaFile()
    {
        // The error_code overload reports a failed removal without throwing, as an exception
        // leaving a destructor would end the process.
        auto ec = std::error_code{};
        std::filesystem::remove(path_, ec);
    }
    // A copy would remove the file while the other object still hands out its path.
    SharedCaFile(SharedCaFile const&) = delete;
    SharedCaFile& operator=(SharedCaFile const&) = delete;

    [[nodiscard]] std::filesystem::path const& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

// The CA comes first because its certificate and key sign the server's. The CA's private key is
// not part of the result and is freed on return, so no further certificate can be issued under the
// same authority.
TestCertificates make_test_certificates()
{
    auto const ca_key = make_key();
    auto const ca = make_certificate({.common_name = "Corvantile test CA",
                                      .key = ca_key.get(),
                                      .issuer = nullptr,
                                      .issuer_key = ca_key.get(),
                                      .is_ca = true});
    auto const server_key = make_key();
    auto const server = make_certificate({.common_name = "localhost",
                                          .key = server_key.get(),
                                          .issuer = ca.get(),
                                          .issuer_key = ca_key.get(),
                                          .is_ca = false});
    return TestCertificates{.ca_pem = certificate_pem(ca.get()),
                            .server_cert_pem = certificate_pem(server.get()),
                            .server_key_pem = private_key_pem(server_key.get())};
}

TestCertificates const& shared_test_certificates()
{
    // If making them throws, the static stays uninitialised and the next call tries again.
    static auto const certificates = make_test_certificates();
    return certificates;
}

std::filesystem::path const& shared_test_ca_file()
{
    static auto const file = SharedCaFile{};
    return file.path();
}

void write_pem_file(std::filesystem::path const& file, std::string const& pem)
{
    auto out = std::ofstream{file, std::ios::binary | std::ios::trunc};
    out.write(pem.data(), static_cast<std::streamsize>(pem.size()));
    // Closing flushes the buffer, so a write error such as a full disk shows in the stream state
    // tested next. A failed open is caught by the same test.
    out.close();
    if (!out) {
        throw std::runtime_error{"test certificates: cannot write " + file.string()};
    }
}

} // namespace corvantile::test

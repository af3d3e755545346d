/*
 * Builds, once per process, a certificate authority and a server certificate it signs, and puts
 * the server certificate and its key into an OpenSSL server context for the loopback https server.
 * makeCertificate sets each certificate's fields, adds its X.509 v3 extensions through
 * addExtension and signs it. pemOf writes the authority's certificate as PEM text.
 * TrustTestAuthority passes that text to the HTTP layer when constructed and passes an empty
 * string when destroyed.
 */
#include "TestCertificates.h"

#include "services/HttpRequest.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <string>

namespace vesk::test
{
namespace
{
    // Builds one extension from OpenSSL's configuration syntax. The context names both issuer and
    // subject, so "hash" and "keyid:always" can read the right public keys. X509_add_ext stores
    // its own copy, so the built extension is freed here.
    void addExtension (X509* certificate, X509* issuer, int nid, const char* value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb (&context);
        X509V3_set_ctx (&context, issuer, certificate, nullptr, nullptr, 0);

        X509_EXTENSION* extension = X509V3_EXT_conf_nid (nullptr, &context, nid, value);
        EXPECT_NE (extension, nullptr) << value;
        X509_add_ext (certificate, extension, -1);
        X509_EXTENSION_free (extension);
    }

    /** A certificate for the key with the name, signed by the issuer (itself when null). */
    X509* makeCertificate (EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial)
    {
        X509* certificate = X509_new();
        // Version value 2 means X.509 v3, which extensions require.
        X509_set_version (certificate, 2);
        ASN1_INTEGER_set (X509_get_serialNumber (certificate), serial);
        // Valid from one hour ago for seven days, so a small clock difference does not fail
        // verification.
        X509_gmtime_adj (X509_getm_notBefore (certificate), -3600);
        X509_gmtime_adj (X509_getm_notAfter (certificate), 7L * 24 * 3600);
        X509_set_pubkey (certificate, key);

        X509_NAME* name = X509_get_subject_name (certificate);
        X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> (commonName), -1, -1, 0);

        // A null issuer means a self-signed authority: the certificate's own subject becomes the
        // issuer, and its own key signs it.
        const bool isAuthority = issuer == nullptr;
        X509* const signer = isAuthority ? certificate : issuer;
        X509_set_issuer_name (certificate, X509_get_subject_name (signer));

        addExtension (certificate, signer, NID_subject_key_identifier, "hash");
        addExtension (certificate, signer, NID_authority_key_identifier, "keyid:always");

        if (isAuthority)
        {
            // CA:TRUE together with keyCertSign lets this certificate sign the server certificate.
            addExtension (certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
            addExtension (certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        }
        else
        {
            addExtension (certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
            addExtension (certificate, signer, NID_key_usage, "critical,digitalSignature");
            addExtension (certificate, signer, NID_ext_key_usage, "serverAuth");
            // The alternative names cover every way the tests reach the server: the loopback IP,
            // localhost and lookedUpHostName. Verification checks the requested host against this
            // list.
            addExtension (certificate, signer, NID_subject_alt_name,
                          (std::string ("IP:127.0.0.1,DNS:localhost,DNS:") + lookedUpHostName).c_str());
        }

        EXPECT_GT (X509_sign (certificate, isAuthority ? key : issuerKey, EVP_sha256()), 0);
        return certificate;
    }

    juce::String pemOf (X509* certificate)
    {
        // BIO_get_mem_data points into the memory BIO's own buffer, so the text is copied into the
        // String before BIO_free.
        BIO* memory = BIO_new (BIO_s_mem());
        PEM_write_bio_X509 (memory, certificate);
        char* data = nullptr;
        const auto size = BIO_get_mem_data (memory, &data);
        juce::String pem (data, (size_t) size);
        BIO_free (memory);
        return pem;
    }
}  // namespace

TestCertificates::TestCertificates()
{
    // P-256 keys: made in a millisecond, unlike RSA ones.
    EVP_PKEY* authorityKey = EVP_EC_gen ("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen ("P-256");
    EXPECT_NE (authorityKey, nullptr);
    EXPECT_NE (serverKey, nullptr);

    X509* authority = makeCertificate (authorityKey, "VESK test authority", nullptr, nullptr, 1);
    // The serials differ (1 and 2), so the two certificates under the same issuer are distinct.
    X509* server = makeCertificate (serverKey, "127.0.0.1", authority, authorityKey, 2);
    caPem = pemOf (authority);

    // A TLS server context that presents the server certificate with its private key.
    context = SSL_CTX_new (TLS_server_method());
    EXPECT_EQ (SSL_CTX_use_certificate (context, server), 1);
    EXPECT_EQ (SSL_CTX_use_PrivateKey (context, serverKey), 1);

    // The context holds its own references; the process keeps the context to its end.
    X509_free (server);
    X509_free (authority);
    EVP_PKEY_free (serverKey);
    EVP_PKEY_free (authorityKey);
}

const TestCertificates& TestCertificates::instance()
{
    // A function-local static is built on the first call, in a thread-safe way, and lasts until
    // the process ends, so key generation runs only once.
    static const TestCertificates certificates;
    return certificates;
}

TrustTestAuthority::TrustTestAuthority()
{
    tola::online::trustTestCertificateAuthority (TestCertificates::instance().authorityPem());
}

// The empty string ends the extra trust when the guard goes out of scope.
TrustTestAuthority::~TrustTestAuthority() { tola::online::trustTestCertificateAuthority ({}); }
}  // namespace vesk::test

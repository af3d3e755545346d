#pragma once

#include <juce_core/juce_core.h>

#include <openssl/ssl.h>

namespace vesk::test
{
/** A host name that only a test's own nameserver knows (PrivateResolver.h); the server
    certificate holds it, so that a request to it through a real name lookup verifies. */
inline constexpr const char* lookedUpHostName = "vesk-feed.test";

/** A certificate authority made in the test process (never stored anywhere) and a server
    certificate it signed for 127.0.0.1, localhost and lookedUpHostName, for the loopback https
    server. The HTTP
    layer trusts this authority only while a TrustTestAuthority is alive. */
class TestCertificates
{
public:
    static const TestCertificates& instance();

    /** The authority's certificate as PEM text. */
    const juce::String& authorityPem() const { return caPem; }

    /** A TLS server context presenting the server certificate. */
    SSL_CTX* serverContext() const { return context; }

private:
    TestCertificates();

    juce::String caPem;
    SSL_CTX* context = nullptr;
};

/** While alive, the HTTP layer trusts the test authority as well as the system's. */
class TrustTestAuthority
{
public:
    TrustTestAuthority();
    ~TrustTestAuthority();

    TrustTestAuthority (const TrustTestAuthority&) = delete;
    TrustTestAuthority& operator= (const TrustTestAuthority&) = delete;
};
}  // namespace vesk::test

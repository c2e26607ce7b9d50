#pragma once
// A certificate authority and a server certificate for "localhost" that it
// signed, made per run through OpenSSL (nothing is shipped), for TLS tests
// against the loopback server. Keys are P-256; certificates last one day.
// Any thread; Make is slow enough that a test makes one set and shares it.
#include <string>

struct TestCertificates
{
    std::string caCertificatePem;
    std::string serverCertificatePem;
    std::string serverKeyPem;

    // Empty texts when OpenSSL failed.
    static TestCertificates Make(const std::string& serverName = "localhost");
};

/*
 * Builds a self-signed authority and a server certificate signed with the authority's key, and
 * returns both, with the server's private key, as PEM texts. The authority has to come first,
 * because the server certificate takes its issuer name and signature from it. The authority's own
 * key is not returned. Smart pointers own the OpenSSL objects, so an early return frees what was
 * made so far.
 */
#include "TestSupport/TestCertificates.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace
{
struct Free
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;

bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        return false;
    // X509_add_ext appends a copy (-1 means at the end), so the extension is freed here whether or
    // not that worked.
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

Certificate MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool authority,
                            const std::string& serverName)
{
    Certificate certificate(X509_new());
    if (!certificate)
        return nullptr;
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Validity starts an hour in the past, so a slightly slow clock on the checking side does not
    // reject a new certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer. Its subject must therefore be
    // filled in before the issuer name is copied from it.
    X509* signer = issuer != nullptr ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    bool ok = authority ? AddExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                              AddExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
                        : AddExtension(certificate.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                              AddExtension(certificate.get(), signer, NID_subject_alt_name, ("DNS:" + serverName).c_str()) &&
                              AddExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
    // Signing comes last because the signature covers the names, dates and extensions set above.
    if (!ok || X509_sign(certificate.get(), issuerKey, EVP_sha256()) == 0)
        return nullptr;
    return certificate;
}

// Writes the certificate when there is one, otherwise the key, unencrypted as no cipher is passed.
std::string Pem(X509* certificate, EVP_PKEY* key)
{
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    bool written = certificate != nullptr ? PEM_write_bio_X509(bio.get(), certificate) == 1
                                          : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (!written)
        return {};
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
    // freed.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(size));
}
} // namespace

TestCertificates TestCertificates::Make(const std::string& serverName)
{
    TestCertificates made;
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey)
        return made;
    Certificate ca = MakeCertificate(caKey.get(), "Velka Test CA", nullptr, caKey.get(), 1, true, serverName);
    if (!ca)
        return made;
    // Serial 2 differs from the authority's 1, as an issuer must not use a serial twice.
    Certificate server = MakeCertificate(serverKey.get(), serverName.c_str(), ca.get(), caKey.get(), 2, false, serverName);
    if (!server)
        return made;
    made.caCertificatePem = Pem(ca.get(), nullptr);
    made.serverCertificatePem = Pem(server.get(), nullptr);
    made.serverKeyPem = Pem(nullptr, serverKey.get());
    return made;
}

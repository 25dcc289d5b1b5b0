/*
 * Checks HTTPS. With a self-signed certificate from openssl, the service gives an https URL and
 * answers a client that verifies the certificate. It does not answer plain HTTP on that port. A
 * certificate and key that cannot be read make construction throw.
 */
#include "Shell.h"
#include "TestService.h"

namespace
{
using namespace hubservice;
using namespace hubservice::test;

TEST (TlsTest, ServesHttpsWhenGivenACertificateAndKey)
{
    // Skipped rather than failed where openssl is not installed.
    if (! haveTool ("openssl"))
        GTEST_SKIP() << "openssl is needed to make a test certificate";

    TempDir keys;
    const auto cert = keys.path() / "cert.pem";
    const auto key = keys.path() / "key.pem";
    const auto made = runShell ("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout "
                                + shellQuote (key.string()) + " -out " + shellQuote (cert.string()) + " 2>/dev/null");
    ASSERT_EQ (made.exitCode, 0);

    TestService service ([&] (ServiceConfig& c) { c.certFile = cert; c.keyFile = key; });
    EXPECT_EQ (service.url (""), "https://127.0.0.1:" + std::to_string (service.port()));

    httplib::SSLClient tls ("127.0.0.1", service.port());
    // Trusts only this certificate, so the reply below proves that verification passed.
    tls.set_ca_cert_path (cert.c_str());
    tls.enable_server_certificate_verification (true);
    const auto reply = toReply (tls.Get ("/api/hub/news"));
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.json["ok"], true);

    EXPECT_NE (service.get ("/api/hub/news").status, 200) << "plain HTTP must not be answered on the TLS port";
}

TEST (TlsTest, UnusableCertificateIsRefusedAtStart)
{
    TempDir keys;
    std::ofstream (keys.path() / "cert.pem") << "not a certificate";
    std::ofstream (keys.path() / "key.pem") << "not a key";
    EXPECT_THROW (TestService ([&] (ServiceConfig& c) { c.certFile = keys.path() / "cert.pem"; c.keyFile = keys.path() / "key.pem"; }),
                  std::runtime_error);
}
} // namespace

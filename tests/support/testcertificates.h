#pragma once
// Certificates for https tests, made with openssl in a folder: ca.pem (a test authority),
// server.pem/server.key (127.0.0.1, signed by it) and other.pem (an authority that signed nothing
// here). False when openssl could not make them.
#include <string>

namespace vanta::test {

bool makeTestCertificates(const std::string& folder);

} // namespace vanta::test

#include "support/testcertificates.h"

#include <cstdlib>

namespace vanta::test {
namespace {

bool run(const std::string& command)
{
    // Both output streams are discarded, so only a zero exit status counts as success.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

bool makeTestCertificates(const std::string& d)
{
    // The && chain stops at the first failing command, so a false result may leave some of the
    // files already made.
    return run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Vanta Test CA' -keyout " + d + "/ca.key -out " + d +
               "/ca.pem") &&
           run("openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout " + d + "/server.key -out " + d + "/server.csr") &&
           run("printf 'subjectAltName=IP:127.0.0.1\\n' > " + d + "/san.ext") &&
           run("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -out " +
               d + "/server.pem -extfile " + d + "/san.ext") &&
           run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Other CA' -keyout " + d + "/other.key -out " + d +
               "/other.pem");
}

} // namespace vanta::test

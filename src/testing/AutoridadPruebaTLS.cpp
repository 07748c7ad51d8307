/*
 * Builds a throwaway certificate authority and server certificates with the openssl program, and
 * points SSL_CERT_FILE at a chosen file for one scope. crear runs its commands in sequence: the
 * authority first, since its key signs the two certificates that follow, then the self-signed one.
 * The first command that fails ends the sequence and its error is returned, leaving the files
 * already written in the folder.
 */
#include "testing/AutoridadPruebaTLS.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "testing/ProcesoHijo.h"

namespace travia::pruebas {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The temporary stream closes at the end of the statement, so the text is written out before
// openssl opens the file.
void escribir(const fs::path& p, const std::string& texto) { std::ofstream(p) << texto; }

std::expected<void, std::string> correr(std::vector<std::string> args) {
  OpcionesProceso o;
  o.argumentos = std::move(args);
  auto r = ejecutarProceso(std::move(o), 30s);
  if (!r) return std::unexpected(r.error());
  if (r->codigo != 0) return std::unexpected(fmt::format("código {}", r->codigo));
  return {};
}

}  // namespace

std::expected<AutoridadPruebaTLS, std::string> AutoridadPruebaTLS::crear(const fs::path& d) {
  AutoridadPruebaTLS a;
  a.ca = d / "ca.pem";
  a.certificado = d / "servidor.pem";
  a.clave = d / "servidor.key";
  a.certificadoOtroNombre = d / "otro.pem";
  a.claveOtroNombre = d / "otro.key";
  a.certificadoAutofirmado = d / "autofirmado.pem";
  a.claveAutofirmada = d / "autofirmado.key";
  const std::string caKey = (d / "ca.key").string();
  auto paso = [](std::vector<std::string> args) { return correr(std::move(args)); };
  std::expected<void, std::string> r;
  // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
  r = paso({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", caKey,
            "-out", a.ca.string(), "-days", "2", "-subj", "/CN=Travia Test CA", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  if (!r) return std::unexpected("CA: " + r.error());
  auto firmado = [&](const fs::path& cert, const fs::path& key, const std::string& cn,
                     const std::string& nombres) -> std::expected<void, std::string> {
    const std::string csr = cert.string() + ".csr";
    const std::string ext = cert.string() + ".ext";
    // The request holds only a common name; the host names enter at signing, through this file.
    escribir(ext, "subjectAltName=" + nombres + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    if (auto q = paso({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-keyout", key.string(), "-out", csr, "-subj", "/CN=" + cn});
        !q) {
      return q;
    }
    return paso({"openssl", "x509", "-req", "-in", csr, "-CA", a.ca.string(), "-CAkey", caKey, "-CAcreateserial",
                 "-out", cert.string(), "-days", "2", "-extfile", ext});
  };
  if (r = firmado(a.certificado, a.clave, "localhost", "DNS:localhost,IP:127.0.0.1"); !r) return std::unexpected(r.error());
  if (r = firmado(a.certificadoOtroNombre, a.claveOtroNombre, "otro.example", "DNS:otro.example"); !r) {
    return std::unexpected(r.error());
  }
  // Carries the same names as the first certificate and differs in having no authority behind it,
  // which separates an issuer failure from a host name failure.
  r = paso({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
            a.claveAutofirmada.string(), "-out", a.certificadoAutofirmado.string(), "-days", "2", "-subj",
            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  if (!r) return std::unexpected("autofirmado: " + r.error());
  return a;
}

ConfianzaTLS::ConfianzaTLS(const fs::path& archivo) {
  // An unset variable and an empty one are restored differently, which is why the old value is
  // optional. Nested scopes must end in reverse order to get the first value back.
  if (const char* v = std::getenv("SSL_CERT_FILE")) anterior_ = v;
  setenv("SSL_CERT_FILE", archivo.c_str(), 1);
}

ConfianzaTLS::~ConfianzaTLS() {
  if (anterior_) {
    setenv("SSL_CERT_FILE", anterior_->c_str(), 1);
  } else {
    unsetenv("SSL_CERT_FILE");
  }
}

}  // namespace travia::pruebas

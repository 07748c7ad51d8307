#include "platform/web/GuardiaArchivosWeb.h"

#include <QUrl>

#include <iterator>
#include <system_error>

namespace travia::plataforma {

bool lecturaArchivoPermitida(const std::optional<std::filesystem::path>& carpeta, const std::filesystem::path& pedido) {
  if (!carpeta || carpeta->empty() || pedido.empty()) return false;
  std::error_code e1, e2;
  const auto base = std::filesystem::weakly_canonical(*carpeta, e1);
  // Unlike canonical, this accepts a path whose last parts do not exist.
  const auto ruta = std::filesystem::weakly_canonical(pedido, e2);
  if (e1 || e2) return false;
  // Component by component, so "/a/bc" is not taken to lie inside "/a/b".
  auto b = base.begin(), r = ruta.begin();
  for (; b != base.end(); ++b, ++r) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
    // A path that runs out first is a parent: "/a" does not lie inside "/a/b".
    if (r == ruta.end() || *b != *r) return false;
  }
  return true;
}

void GuardiaArchivosWeb::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl pedido = info.requestUrl();
  if (!pedido.isLocalFile() && pedido.scheme() != QLatin1String("file")) return;
  const QUrl principal = info.firstPartyUrl();
  const bool paginaLocal = principal.isEmpty() || principal.scheme() == QLatin1String("file");
  const std::filesystem::path ruta = pedido.toLocalFile().toStdString();
  info.block(!paginaLocal || !lecturaArchivoPermitida(carpeta_, ruta));
}

}  // namespace travia::plataforma

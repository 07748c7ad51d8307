#pragma once

#include <QWebEngineUrlRequestInterceptor>

#include <filesystem>
#include <optional>

#include "platform/web/AccesoArchivosWeb.h"

namespace travia::plataforma {

// Blocks every file:// request a page makes outside what
// lecturaArchivoPermitida allows, and every one a page that is not itself a
// local file makes, whatever its folder.
// Thread: the Qt application's thread (where the engine calls it).
class GuardiaArchivosWeb final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit GuardiaArchivosWeb(QObject* padre) : QWebEngineUrlRequestInterceptor(padre) {}

  // The folder of the local file about to load; none for an address.
  void permitirCarpeta(std::optional<std::filesystem::path> carpeta) { carpeta_ = std::move(carpeta); }
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  std::optional<std::filesystem::path> carpeta_;
};

}  // namespace travia::plataforma

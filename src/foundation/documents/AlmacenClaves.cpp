/*
 * Keeps the process-wide store in one shared pointer behind a mutex; callers get their own
 * reference, so a replaced store lives until they drop it.
 */
#include "foundation/documents/AlmacenClaves.h"

#include <mutex>

namespace travia {

namespace {
std::mutex cerrojoAlmacen;
std::shared_ptr<AlmacenClaves> almacenInstalado;
}  // namespace

void AlmacenClaves::instalar(std::shared_ptr<AlmacenClaves> almacen) {
  std::lock_guard bloqueo(cerrojoAlmacen);
  almacenInstalado = std::move(almacen);
}

std::shared_ptr<AlmacenClaves> AlmacenClaves::instalado() {
  std::lock_guard bloqueo(cerrojoAlmacen);
  return almacenInstalado;
}

}  // namespace travia

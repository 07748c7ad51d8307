/*
 * Keeps the process's one camera backend behind a lock, building it on first use and letting
 * another take its place.
 */
#include "platform/camera/BackendCamara.h"

#include <mutex>
#include <utility>

#include "platform/camera/BackendV4L2.h"

namespace travia::plataforma {

namespace {

struct Actual {
  // guards: backend.
  std::mutex cerrojo;
  std::shared_ptr<BackendCamara> backend;
};

Actual& actualGlobal() {
  static Actual a;
  return a;
}

}  // namespace

std::shared_ptr<BackendCamara> BackendCamara::actual() {
  auto& a = actualGlobal();
  std::scoped_lock cerrojo(a.cerrojo);
  // Created under the lock, so callers racing for the first use share one backend; a null left by
  // reemplazar is filled here too.
  if (!a.backend) a.backend = crearBackendV4L2();
  return a.backend;
}

std::shared_ptr<BackendCamara> BackendCamara::reemplazar(std::shared_ptr<BackendCamara> nuevo) {
  auto& a = actualGlobal();
  std::scoped_lock cerrojo(a.cerrojo);
  return std::exchange(a.backend, std::move(nuevo));
}

}  // namespace travia::plataforma

#include "platform/screen/MemoriaCompartidaX.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace travia::plataforma::x11 {

std::unique_ptr<SegmentoSHM> SegmentoSHM::crear(const ConexionX& x, std::size_t bytes) {
  if (bytes == 0) return nullptr;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* p = shmat(id, nullptr, 0);
  if (p == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  std::unique_ptr<SegmentoSHM> s(new SegmentoSHM());
  s->datos_ = static_cast<std::uint8_t*>(p);
  s->bytes_ = bytes;
  s->seg_ = xcb_generate_id(x.c());
  Respuesta<xcb_generic_error_t> error(
      xcb_request_check(x.c(), xcb_shm_attach_checked(x.c(), s->seg_, static_cast<std::uint32_t>(id), 0)));
  // Marked for removal once the server holds it: the kernel frees it when
  // both sides have detached, also when we crash.
  shmctl(id, IPC_RMID, nullptr);
  if (error) return nullptr;
  return s;
}

SegmentoSHM::~SegmentoSHM() {
  // The server detaches by itself when the connection closes; the stream
  // closes it only after dropping the pool, so no detach request is needed
  // from a consumer's thread.
  if (datos_ != nullptr) shmdt(datos_);
}

std::shared_ptr<PoolSHM> PoolSHM::crear(int ancho, int alto, int maximo) {
  return std::shared_ptr<PoolSHM>(new PoolSHM(ancho, alto, maximo < 1 ? 1 : maximo));
}

PoolSHM::Prestamo PoolSHM::sacar(const ConexionX& x) {
  std::unique_ptr<SegmentoSHM> s;
  {
    std::lock_guard l(mutex_);
    if (!libres_.empty()) {
      s = std::move(libres_.back());
      libres_.pop_back();
    } else if (creados_ >= maximo_) {
      return {};
    } else {
      ++creados_;
    }
  }
  const std::size_t paso = static_cast<std::size_t>(ancho_) * 4;
  if (!s) {
    s = SegmentoSHM::crear(x, paso * static_cast<std::size_t>(alto_));
    if (!s) {
      std::lock_guard l(mutex_);
      --creados_;
      return {};
    }
  }
  SegmentoSHM* crudo = s.release();
  std::weak_ptr<PoolSHM> debil = weak_from_this();
  auto buffer = BufferPixeles::envolverBGRA(ancho_, alto_, paso, crudo->datos(), [debil, crudo] {
    std::unique_ptr<SegmentoSHM> propio(crudo);
    if (auto pool = debil.lock()) pool->devolver(std::move(propio));
  });
  if (!buffer) {
    devolver(std::unique_ptr<SegmentoSHM>(crudo));
    return {};
  }
  return {std::move(buffer), crudo};
}

void PoolSHM::devolver(std::unique_ptr<SegmentoSHM> s) {
  std::lock_guard l(mutex_);
  libres_.push_back(std::move(s));
}

}  // namespace travia::plataforma::x11

#include "platform/video/PoolBuffers.h"

#include <mutex>
#include <vector>

namespace travia::plataforma {

struct PoolBuffers::Estado {
  int ancho = 0;
  int alto = 0;
  FormatoPixel formato = FormatoPixel::bgra;
  mutable std::mutex cerrojo;
  std::vector<std::unique_ptr<BufferPixeles>> libres;
  std::size_t enUso = 0;
  bool cerrado = false;

  std::unique_ptr<BufferPixeles> nuevo() const { return BufferPixeles::crearUnico(ancho, alto, formato); }
};

struct PoolBuffers::Devolver {
  std::shared_ptr<Estado> estado;
  void operator()(BufferPixeles* b) const;
};

PoolBuffers::PoolBuffers(std::shared_ptr<Estado> estado) : estado_(std::move(estado)) {}

std::shared_ptr<PoolBuffers> PoolBuffers::crear(int ancho, int alto, FormatoPixel formato, int minimo) {
  std::array<std::size_t, 2> paso{};
  std::array<std::size_t, 2> desp{};
  std::size_t bytes = 0;
  if (!BufferPixeles::calcularDisposicion(ancho, alto, formato, paso, desp, bytes)) return nullptr;
  auto estado = std::make_shared<Estado>();
  estado->ancho = ancho;
  estado->alto = alto;
  estado->formato = formato;
  for (int i = 0; i < minimo && i < 64; ++i) {
    auto b = estado->nuevo();
    if (!b) return nullptr;
    estado->libres.push_back(std::move(b));
  }
  return std::shared_ptr<PoolBuffers>(new PoolBuffers(std::move(estado)));
}

PoolBuffers::~PoolBuffers() {
  std::lock_guard lock(estado_->cerrojo);
  estado_->cerrado = true;
  estado_->libres.clear();
}

void PoolBuffers::Devolver::operator()(BufferPixeles* b) const {
  std::unique_ptr<BufferPixeles> propio(b);
  std::lock_guard lock(estado->cerrojo);
  --estado->enUso;
  if (!estado->cerrado) estado->libres.push_back(std::move(propio));
}

std::shared_ptr<BufferPixeles> PoolBuffers::sacar(int umbral) {
  std::unique_ptr<BufferPixeles> b;
  {
    std::lock_guard lock(estado_->cerrojo);
    if (umbral > 0 && estado_->enUso >= static_cast<std::size_t>(umbral)) return nullptr;
    if (!estado_->libres.empty()) {
      b = std::move(estado_->libres.back());
      estado_->libres.pop_back();
    }
    ++estado_->enUso;
  }
  if (!b) b = estado_->nuevo();
  if (!b) {
    std::lock_guard lock(estado_->cerrojo);
    --estado_->enUso;
    return nullptr;
  }
  b->marcar(colorimetriaPorDefecto(estado_->formato));
  return std::shared_ptr<BufferPixeles>(b.release(), Devolver{estado_});
}

int PoolBuffers::ancho() const noexcept { return estado_->ancho; }
int PoolBuffers::alto() const noexcept { return estado_->alto; }
FormatoPixel PoolBuffers::formato() const noexcept { return estado_->formato; }

std::size_t PoolBuffers::enUso() const {
  std::lock_guard lock(estado_->cerrojo);
  return estado_->enUso;
}

std::size_t PoolBuffers::libres() const {
  std::lock_guard lock(estado_->cerrojo);
  return estado_->libres.size();
}

}  // namespace travia::plataforma

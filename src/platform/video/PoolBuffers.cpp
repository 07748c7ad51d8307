#include "platform/video/PoolBuffers.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "platform/clock/MutexHerencia.h"

namespace travia::plataforma {

struct PoolBuffers::Estado {
  int ancho = 0;
  int alto = 0;
  FormatoPixel formato = FormatoPixel::bgra;
  // The canvases' real-time render threads take buffers out; encoders and the
  // window, at ordinary priority, bring them back. Inheriting, so a returning
  // holder set aside by a busy machine does not hold a render thread back.
  mutable MutexHerencia cerrojo;
  std::vector<std::unique_ptr<BufferPixeles>> libres;
  std::size_t enUso = 0;
  bool cerrado = false;
  // Memory for the shared_ptr control blocks of handed-out buffers, reused so
  // that handing out a warm buffer allocates nothing. A block comes back when
  // its shared_ptr machinery frees it, which may be after the buffer itself
  // came back, so blocks are kept apart from buffers.
  std::vector<void*> bloques;

  // Kept and rewritten for as long as the pool lives: out of what a child process inherits.
  std::unique_ptr<BufferPixeles> nuevo() const {
    return BufferPixeles::crearUnico(ancho, alto, formato, BufferPixeles::Memoria::sinHerencia);
  }
  ~Estado() {
    for (void* b : bloques) ::operator delete(b);
  }
};

namespace {

// Room for libstdc++'s control block of a pointer with our deleter and allocator.
constexpr std::size_t kTamanoBloque = 96;

}  // namespace

// Hands the shared_ptr control blocks out of the pool's own reserve.
template <class T>
struct PoolBuffers::AsignadorBloques {
  using value_type = T;
  std::shared_ptr<Estado> estado;

  explicit AsignadorBloques(std::shared_ptr<Estado> e) : estado(std::move(e)) {}
  template <class U>
  AsignadorBloques(const AsignadorBloques<U>& otro) : estado(otro.estado) {}

  T* allocate(std::size_t n) {
    static_assert(sizeof(T) <= kTamanoBloque && alignof(T) <= alignof(std::max_align_t));
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    {
      std::lock_guard lock(estado->cerrojo);
      if (!estado->bloques.empty()) {
        void* b = estado->bloques.back();
        estado->bloques.pop_back();
        return static_cast<T*>(b);
      }
    }
    return static_cast<T*>(::operator new(kTamanoBloque));
  }
  void deallocate(T* p, std::size_t n) {
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    std::lock_guard lock(estado->cerrojo);
    estado->bloques.push_back(p);
  }
  template <class U>
  bool operator==(const AsignadorBloques<U>& otro) const {
    return estado == otro.estado;
  }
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
  return std::shared_ptr<BufferPixeles>(b.release(), Devolver{estado_}, AsignadorBloques<BufferPixeles>(estado_));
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

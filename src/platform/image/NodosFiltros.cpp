// Neighbourhood and lookup filters.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/image/CajasEnteras.h"
#include "platform/image/CuboColor.h"
#include "platform/image/Nodos.h"
#include "platform/image/PoolTrabajadores.h"
#include "platform/image/RemuestreoEntero.h"
#include "platform/image/Vector.h"

namespace travia::plataforma::nodos {

namespace {

class Convolucion final : public Nodo {
 public:
  Convolucion(Ptr e, const std::array<float, 9>& w, float sesgo)
      : Nodo(e->extension().agrandado(1, 1)), e_(std::move(e)), w_(w), sesgo_(sesgo) {
    // A BGRA buffer, or one whose edges repeat, is read as bytes with
    // integer weights by every tile alike.
    if (const auto borde = e_->bordeRepetido(); borde && !borde->esInfinito()) {
      fuente_ = cobertura(*borde);
      fijar_ = true;
    } else if (!e_->extension().esInfinito()) {
      fuente_ = cobertura(e_->extension());
    }
    if (!fuente_.vacia()) bytes_ = e_->bytesBGRA(fuente_);
    if (bytes_) cuantizar();
  }
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    if (bytes_) return generarEnteros(r, t, a);
    const RegionPx roi{r.x - 1, r.y - 1, r.ancho + 2, r.alto + 2};
    const Tesela s = materializar(*e_, roi, a);
    for (int j = 0; j < r.alto; ++j) {
      float* d = t.fila(j);
      // Row j of the output sits on row j+1 of the source tile; the weights'
      // first row is the one above, which is the next row up (y grows up).
      const float* arriba = s.fila(j + 2);
      const float* medio = s.fila(j + 1);
      const float* abajo = s.fila(j);
      for (int i = 0; i < r.ancho; ++i) {
        for (int c = 0; c < 4; ++c) {
          const int q = 4 * i + c;
          d[q] = sesgo_ + w_[0] * arriba[q] + w_[1] * arriba[q + 4] + w_[2] * arriba[q + 8] + w_[3] * medio[q] +
                 w_[4] * medio[q + 4] + w_[5] * medio[q + 8] + w_[6] * abajo[q] + w_[7] * abajo[q + 4] +
                 w_[8] * abajo[q + 8];
        }
      }
    }
  }

 private:
  // Weights at the finest scale whose products stay in 16 bits; their sum
  // rounded as a whole, so a picture the weights leave alone stays the same.
  void cuantizar() {
    float mayor = 0, suma = 0;
    for (float w : w_) {
      mayor = std::max(mayor, std::abs(w));
      suma += w;
    }
    bits_ = 14;
    while (bits_ > 0 && mayor * static_cast<float>(1 << bits_) > 32000.0f) --bits_;
    const float escala = static_cast<float>(1 << bits_);
    int total = 0;
    for (int k = 0; k < 9; ++k) {
      pesos_[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::lround(w_[static_cast<std::size_t>(k)] * escala));
      total += pesos_[static_cast<std::size_t>(k)];
    }
    pesos_[4] = static_cast<std::int16_t>(pesos_[4] + static_cast<int>(std::lround(suma * escala)) - total);
    inverso_ = 1.0f / (255.0f * escala);
  }

  // Source row y, columns x … x + n − 1, as bytes: the buffer's own where it
  // has them, else a copy with the edges repeated or transparent.
  const std::uint8_t* fila(int y, int x, int n, std::uint8_t* copia) const {
    const int x1 = fuente_.x + fuente_.ancho - 1, y1 = fuente_.y + fuente_.alto - 1;
    const bool fuera = y < fuente_.y || y > y1;
    if (fuera && !fijar_) {
      std::memset(copia, 0, 4 * static_cast<std::size_t>(n));
      return copia;
    }
    const std::uint8_t* f = bytes_->fila0 + static_cast<std::ptrdiff_t>(std::clamp(y, fuente_.y, y1) - fuente_.y) * bytes_->paso;
    if (x >= fuente_.x && x + n - 1 <= x1) return f + 4 * static_cast<std::ptrdiff_t>(x - fuente_.x);
    for (int i = 0; i < n; ++i) {
      const int c = x + i;
      if (!fijar_ && (c < fuente_.x || c > x1)) std::memset(copia + 4 * i, 0, 4);
      else std::memcpy(copia + 4 * i, f + 4 * static_cast<std::ptrdiff_t>(std::clamp(c, fuente_.x, x1) - fuente_.x), 4);
    }
    return copia;
  }

  void generarEnteros(const RegionPx& r, const Tesela& t, Arena& a) const {
    const int n = r.ancho + 2;
    auto* copias = reinterpret_cast<std::uint8_t*>(a.pedir(3 * static_cast<std::size_t>(n)));
    auto* sumas = reinterpret_cast<std::int32_t*>(a.pedir(4 * static_cast<std::size_t>(r.ancho)));
    // Pairs of taps: the ninth with a tenth of weight 0.
    const std::array<std::int16_t, 10> pesos = {pesos_[0], pesos_[1], pesos_[2], pesos_[3], pesos_[4],
                                                pesos_[5], pesos_[6], pesos_[7], pesos_[8], 0};
    for (int j = 0; j < r.alto; ++j) {
      const int y = r.y + j;
      // The weights' first row is the one above (y + 1; y grows up).
      const std::uint8_t* arriba = fila(y + 1, r.x - 1, n, copias);
      const std::uint8_t* medio = fila(y, r.x - 1, n, copias + 4 * static_cast<std::size_t>(n));
      const std::uint8_t* abajo = fila(y - 1, r.x - 1, n, copias + 8 * static_cast<std::size_t>(n));
      const std::uint8_t* filas[10] = {arriba, arriba + 4, arriba + 8, medio, medio + 4,
                                       medio + 8, abajo,   abajo + 4,  abajo + 8, abajo + 8};
      sumasFilas(filas, pesos.data(), 10, r.ancho, sumas);
      sumasAFlotantes(sumas, t.fila(j), r.ancho, inverso_, sesgo_, false);
    }
  }

  Ptr e_;
  std::array<float, 9> w_;
  float sesgo_;
  RegionPx fuente_;
  bool fijar_ = false;
  std::optional<BytesBGRA> bytes_;
  std::array<std::int16_t, 9> pesos_{};
  int bits_ = 14;
  float inverso_ = 0;
};

// Successive box averages per axis. Values are summed as integers so a
// running sum gives the same bytes wherever a tile starts: the cost per pixel
// is constant whatever the radius, and the result does not depend on tiling.
// Large radii would make every tile read a margin many times its own size, so
// then the whole extent is blurred once, in parallel, on first use, and
// tiles copy from it.
class Cajas final : public Nodo {
 public:
  Cajas(Ptr e, std::vector<int> radios)
      : Nodo(e->extension().agrandado(suma(radios), suma(radios))), e_(std::move(e)), radios_(std::move(radios)),
        total_(suma(radios_)), region_(cobertura(extension())) {
    // Blurring an image whose edges repeat without end: far enough from the
    // repeated rectangle every box sees copies of the edge, so the blurred
    // rectangle grown by the radii, read with clamped coordinates, is exact.
    if (extension().esInfinito()) {
      if (const auto borde = e_->bordeRepetido(); borde && !borde->esInfinito()) {
        region_ = cobertura(borde->agrandado(total_, total_));
        repetidas_ = cobertura(*borde);
        fijar_ = true;
      }
    }
    const double area = static_cast<double>(region_.ancho) * region_.alto;
    intermedio_ = total_ > 16 && (fijar_ || !extension().esInfinito()) && region_.ancho < (1 << 15) &&
                  region_.alto < (1 << 15) && area <= 64.0 * 1024 * 1024;
  }

  ~Cajas() override { ReservaEnteros::devolver(std::move(resultado_)); }

  static int suma(const std::vector<int>& v) {
    int s = 0;
    for (int x : v) s += x;
    return s;
  }

  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    if (intermedio_) {
      asegurarPreparado();
      // The result is kept in bands of kBanda columns, each band's rows in
      // order, as the vertical passes leave it.
      const int H = region_.alto;
      const std::int32_t* base = resultado_.datos.get();
      for (int j = 0; j < r.alto; ++j) {
        const auto y = static_cast<std::size_t>(std::clamp(r.y + j, region_.y, region_.y + H - 1) - region_.y);
        float* d = t.fila(j);
        for (int i = 0; i < r.ancho; ++i) {
          const int x = std::clamp(r.x + i, region_.x, region_.x + region_.ancho - 1) - region_.x;
          const std::int32_t* o =
              base + ((static_cast<std::size_t>(x / kBanda) * H + y) * kBanda + static_cast<std::size_t>(x % kBanda)) * 4;
          simd::v4i v;
          std::memcpy(&v, o, sizeof v);
          simd::guardar(d + 4 * i, __builtin_convertvector(v, simd::v4f) / kEscalaCaja);
        }
      }
      return;
    }
    Rebobinar rb(a);
    const RegionPx roi{r.x - total_, r.y - total_, r.ancho + 2 * total_, r.alto + 2 * total_};
    const Tesela s = materializar(*e_, roi, a);
    const int w = roi.ancho, h = roi.alto;
    const std::size_t n = static_cast<std::size_t>(w) * h * 4;
    auto* q = reinterpret_cast<std::int32_t*>(a.pedir(n));
    auto* tmp = reinterpret_cast<std::int32_t*>(a.pedir(n));
    for (int j = 0; j < h; ++j) cuantizar(s.fila(j), q + static_cast<std::size_t>(j) * w * 4, 4 * w);
    // Each pass leaves a margin of its radius invalid; the margins are cut off.
    for (int j = 0; j < h; ++j) {
      std::int32_t* x = q + static_cast<std::size_t>(j) * w * 4;
      std::int32_t* y = tmp + static_cast<std::size_t>(j) * w * 4;
      pasadas(x, y, radios_, [&](const std::int32_t* s0, std::int32_t* d0, int radio) { cajaH(s0, d0, w, radio); });
      if (x != q + static_cast<std::size_t>(j) * w * 4) std::memcpy(y, x, sizeof(std::int32_t) * 4 * w);
    }
    auto* acc = reinterpret_cast<std::int32_t*>(a.pedir(4 * static_cast<std::size_t>(w)));
    std::int32_t *x = q, *y = tmp;
    pasadas(x, y, radios_, [&](const std::int32_t* s0, std::int32_t* d0, int radio) {
      cajaV(s0, d0, h, 4 * w, static_cast<std::size_t>(w) * 4, radio, acc);
    });
    q = x;
    for (int j = 0; j < r.alto; ++j) {
      const std::int32_t* o = q + (static_cast<std::size_t>(j + total_) * w + total_) * 4;
      float* d = t.fila(j);
      for (int i = 0; i < 4 * r.ancho; ++i) d[i] = static_cast<float>(o[i]) / kEscalaCaja;
    }
  }

 private:
  void asegurarPreparado() const {
    preparacion_.asegurar([this] { preparar(); });
  }

  // Both intermediates are kept in bands of kBanda columns, each band's rows
  // one after another, so the vertical passes read and write memory in
  // order. Rows beyond a repeated edge are copies of it: their horizontal
  // passes are done once and read again with a clamped row.
  void preparar() const {
    const int R = total_, W = region_.ancho, H = region_.alto;
    const int anchoE = W + 2 * R, altoE = H + 2 * R;
    const int primera = region_.y - R;
    int desde = primera, hasta = primera + altoE - 1;
    if (fijar_) {
      desde = std::clamp(desde, repetidas_.y, repetidas_.y + repetidas_.alto - 1);
      hasta = std::clamp(hasta, repetidas_.y, repetidas_.y + repetidas_.alto - 1);
    }
    const int filas = hasta - desde + 1;
    const int bandas = (W + kBanda - 1) / kBanda;
    const std::size_t porBanda = static_cast<std::size_t>(kBanda) * 4;
    ReservaEnteros::Bloque bloqueH = ReservaEnteros::tomar(static_cast<std::size_t>(bandas) * filas * porBanda);
    std::int32_t* const horizontal = bloqueH.datos.get();
    preparacion_.repartir((filas + kBanda - 1) / kBanda, [&](int b) {
      Arena& a = Arena::delHilo();
      Rebobinar rb(a);
      const int f0 = b * kBanda, nf = std::min(kBanda, filas - f0);
      const Tesela s = materializar(*e_, {region_.x - R, desde + f0, anchoE, nf}, a);
      auto* q = reinterpret_cast<std::int32_t*>(a.pedir(4 * static_cast<std::size_t>(anchoE)));
      auto* tmp = reinterpret_cast<std::int32_t*>(a.pedir(4 * static_cast<std::size_t>(anchoE)));
      for (int j = 0; j < nf; ++j) {
        cuantizar(s.fila(j), q, 4 * anchoE);
        std::int32_t *x = q, *y = tmp;
        pasadas(x, y, radios_, [&](const std::int32_t* s0, std::int32_t* d0, int radio) { cajaH(s0, d0, anchoE, radio); });
        for (int c0 = 0, k = 0; c0 < W; c0 += kBanda, ++k)
          std::memcpy(horizontal + (static_cast<std::size_t>(k) * filas + static_cast<std::size_t>(f0 + j)) * porBanda,
                      x + 4 * static_cast<std::size_t>(R + c0), sizeof(std::int32_t) * 4 * static_cast<std::size_t>(std::min(kBanda, W - c0)));
      }
    });
    resultado_ = ReservaEnteros::tomar(static_cast<std::size_t>(bandas) * H * porBanda);
    preparacion_.repartir(bandas, [&](int b) {
      Arena& a = Arena::delHilo();
      Rebobinar rb(a);
      const int nc = std::min(kBanda, W - b * kBanda);
      const std::size_t paso = 4 * static_cast<std::size_t>(nc);
      auto* q = reinterpret_cast<std::int32_t*>(a.pedir(paso * altoE));
      auto* tmp = reinterpret_cast<std::int32_t*>(a.pedir(paso * altoE));
      auto* acc = reinterpret_cast<std::int32_t*>(a.pedir(paso));
      auto* basura = reinterpret_cast<std::int32_t*>(a.pedir(paso));
      const std::int32_t* banda = horizontal + static_cast<std::size_t>(b) * filas * porBanda;
      std::int32_t* salida = resultado_.datos.get() + static_cast<std::size_t>(b) * H * porBanda;
      // The first pass reads the band with clamped rows and the last writes
      // the kept rows straight into the result: no copies in or out.
      auto enBanda = [&](int k) {
        return banda + static_cast<std::size_t>(std::clamp(primera + k, desde, hasta) - desde) * porBanda;
      };
      auto enSalida = [&](int k) {
        return k >= R && k < R + H ? salida + static_cast<std::size_t>(k - R) * porBanda : basura;
      };
      auto en = [&](std::int32_t* m) { return [=](int k) { return m + static_cast<std::size_t>(k) * paso; }; };
      const int pasos = static_cast<int>(radios_.size());
      std::int32_t *x = q, *y = tmp;
      for (int p = 0; p < pasos; ++p) {
        const int radio = radios_[static_cast<std::size_t>(p)];
        const int n = static_cast<int>(paso);
        if (p == 0 && p == pasos - 1) cajaV(enBanda, enSalida, altoE, n, radio, acc);
        else if (p == 0) cajaV(enBanda, en(x), altoE, n, radio, acc);
        else if (p == pasos - 1) cajaV(en(x), enSalida, altoE, n, radio, acc);
        else {
          cajaV(en(x), en(y), altoE, n, radio, acc);
          std::swap(x, y);
        }
      }
    });
    ReservaEnteros::devolver(std::move(bloqueH));
  }

  Ptr e_;
  std::vector<int> radios_;
  int total_;
  RegionPx region_;
  RegionPx repetidas_;
  static constexpr int kBanda = 16;
  bool intermedio_ = false;
  bool fijar_ = false;
  mutable PreparacionUnica preparacion_;
  mutable ReservaEnteros::Bloque resultado_;
};

// A colour cube over its input. Where the input is a buffer's bytes the
// cube reads them straight, as the same floats a float row of them holds.
class CuboColor final : public Nodo {
 public:
  CuboColor(Ptr e, int lado, std::shared_ptr<const std::vector<float>> datos)
      : Nodo(e->extension()), e_(std::move(e)), lado_(lado), datos_(std::move(datos)),
        opaca_(cuboOpaco(datos_->data(), lado_)) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    if (const auto b = e_->bytesBGRA(r)) {
      for (int j = 0; j < r.alto; ++j)
        filaCuboColorBGRA(b->fila0 + static_cast<std::ptrdiff_t>(j) * b->paso, t.fila(j), r.ancho, datos_->data(), lado_, opaca_);
      return;
    }
    pintar(*e_, r, t, a);
    for (int j = 0; j < r.alto; ++j) filaCuboColor(t.fila(j), t.fila(j), r.ancho, datos_->data(), lado_, opaca_);
  }

 private:
  Ptr e_;
  int lado_;
  std::shared_ptr<const std::vector<float>> datos_;
  bool opaca_;
};

class Pixelado final : public Nodo {
 public:
  Pixelado(Ptr e, double escala, double cx, double cy)
      : Nodo(e->extension()), e_(std::move(e)), escala_(escala), cx_(cx), cy_(cy) {}
  int centro(int v, double c) const {
    const double celda = std::floor((v + 0.5 - c) / escala_);
    return static_cast<int>(std::floor(std::clamp(c + (celda + 0.5) * escala_, -1e9, 1e9)));
  }
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    const int x0 = centro(r.x, cx_), x1 = centro(r.x + r.ancho - 1, cx_);
    const int y0 = centro(r.y, cy_), y1 = centro(r.y + r.alto - 1, cy_);
    const RegionPx roi{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    const Tesela s = materializar(*e_, roi, a);
    for (int j = 0; j < r.alto; ++j) {
      const float* src = s.fila(centro(r.y + j, cy_) - roi.y);
      float* d = t.fila(j);
      for (int i = 0; i < r.ancho; ++i)
        std::memcpy(d + 4 * i, src + 4 * (centro(r.x + i, cx_) - roi.x), sizeof(float) * 4);
    }
  }

 private:
  Ptr e_;
  double escala_, cx_, cy_;
};

}  // namespace

Ptr cuboColor(Ptr e, int lado, std::shared_ptr<const std::vector<float>> datos) {
  return std::make_shared<CuboColor>(std::move(e), lado, std::move(datos));
}

Ptr convolucion(Ptr e, const std::array<float, 9>& w, float sesgo) {
  return std::make_shared<Convolucion>(std::move(e), w, sesgo);
}

Ptr cajas(Ptr e, std::vector<int> radios) { return std::make_shared<Cajas>(std::move(e), std::move(radios)); }

Ptr pixelado(Ptr e, double escala, double cx, double cy) {
  return std::make_shared<Pixelado>(std::move(e), escala, cx, cy);
}

}  // namespace travia::plataforma::nodos

#include "platform/image/Renderizador.h"

#include <algorithm>
#include <cstring>

#include "platform/image/Almacenes.h"
#include "platform/image/Nodo.h"
#include "platform/image/PlanRapido.h"
#include "platform/image/RenderRapido.h"
#include "platform/image/Vector.h"

namespace travia::plataforma {

namespace {

constexpr int kAnchoTesela = 512;
constexpr int kAltoTesela = 32;
// Narrow enough to follow a seam, wide enough that a row copy stays cheap.
constexpr int kPiezaCopia = 64;

struct Rejilla {
  int tw, th, columnas, filas;
  int total() const { return columnas * filas; }
};

Rejilla rejilla(int w, int h, const OpcionesRender& o, bool par) {
  int tw = o.anchoTesela > 0 ? o.anchoTesela : kAnchoTesela;
  int th = o.altoTesela > 0 ? o.altoTesela : kAltoTesela;
  tw = std::min(tw, w);
  th = std::min(th, h);
  if (par && th % 2 != 0) ++th;
  if (par && tw % 2 != 0 && tw < w) ++tw;  // chroma pairs never straddle tiles
  return {tw, th, (w + tw - 1) / tw, (h + th - 1) / th};
}

// The whole frame takes one path, so a pixel's bytes never depend on how
// the frame is cut into tiles.
// A recipe none of whose layers has a fixed-point form goes through the
// float nodes as it is.
bool planificar(const Nodo& raiz, int w, int h, PlanRapido& plan) {
  plan.n = 0;
  if (!raiz.planRapido(plan, ContextoPlan{RegionPx{0, 0, w, h}})) return false;
  for (int i = 0; i < plan.n; ++i)
    if (plan.capas[i].tipo != CapaRapida::Tipo::flotante) return true;
  return false;
}

// NV12 rows fila0 … fila0 + alto − 1 (fila0 even), columns x … x + ancho − 1
// (x even), from the same part of a BGRA frame: column and row pairs never
// straddle two calls, so any cut gives the bytes of the whole.
void convertirParte(const BufferPixeles& bgra, BufferPixeles& nv12, int x, int ancho, int fila0, int alto, bool avx2) {
  const int h = bgra.alto();
  for (int f = fila0; f < fila0 + alto; f += 2) {
    const bool dos = f + 1 < h;
    const std::uint8_t* s0 = bgra.plano(0) + f * bgra.paso(0) + 4 * x;
    std::uint8_t* y0 = nv12.plano(0) + f * nv12.paso(0) + x;
    almacen::filasBGRAaNV12(s0, dos ? s0 + bgra.paso(0) : nullptr, y0, dos ? y0 + nv12.paso(0) : nullptr,
                            nv12.plano(1) + f / 2 * nv12.paso(1) + x, ancho, avx2);
  }
}

bool mismoTamano(const BufferPixeles& bgra, const BufferPixeles& nv12) {
  return bgra.formato() == FormatoPixel::bgra && nv12.formato() == FormatoPixel::nv12 &&
         bgra.ancho() == nv12.ancho() && bgra.alto() == nv12.alto();
}

bool renderizarEn(const Imagen& imagen, BufferPixeles& buffer, BufferPixeles* convertido, const OpcionesRender& o);

}  // namespace

bool renderizar(const Imagen& imagen, BufferPixeles& buffer, const OpcionesRender& o) {
  return renderizarEn(imagen, buffer, nullptr, o);
}

bool renderizarYConvertir(const Imagen& imagen, BufferPixeles& bgra, BufferPixeles& nv12, const OpcionesRender& o) {
  return mismoTamano(bgra, nv12) && renderizarEn(imagen, bgra, &nv12, o);
}

bool tieneRutaRapida(const Imagen& imagen, int ancho, int alto) {
  PlanRapido plan;
  return ancho > 0 && alto > 0 && planificar(*imagen.nodo(), ancho, alto, plan);
}

int capasPorFlotantes(const Imagen& imagen, int ancho, int alto) {
  PlanRapido plan;
  if (ancho <= 0 || alto <= 0 || !planificar(*imagen.nodo(), ancho, alto, plan)) return -1;
  return static_cast<int>(std::count_if(plan.capas, plan.capas + plan.n,
                                        [](const CapaRapida& c) { return c.tipo == CapaRapida::Tipo::flotante; }));
}

namespace {

// With `convertido`, each tile of the BGRA frame is converted to NV12 as soon
// as it is stored, while its rows are still in the cache.
bool renderizarEn(const Imagen& imagen, BufferPixeles& buffer, BufferPixeles* convertido, const OpcionesRender& o) {
  const int w = buffer.ancho(), h = buffer.alto();
  if (w <= 0 || h <= 0) return false;
  const bool nv12 = buffer.formato() == FormatoPixel::nv12;
  const Rejilla g = rejilla(w, h, o, nv12 || convertido != nullptr);
  const Nodo& raiz = *imagen.nodo();
  PoolTrabajadores& pool = o.pool != nullptr ? *o.pool : PoolTrabajadores::compartido();
  auto convertir = [&](int x, int tw, int fila0, int th) {
    if (convertido != nullptr) convertirParte(buffer, *convertido, x, tw, fila0, th, !o.sinAvx2);
  };
  PlanRapido plan;
  if (!o.soloFlotante && planificar(raiz, w, h, plan)) {
    pool.paraCada(g.total(), o.hilos, [&](int indice) {
      const int col = indice % g.columnas, fil = indice / g.columnas;
      const int x = col * g.tw, fila0 = fil * g.th;
      const int tw = std::min(g.tw, w - x), th = std::min(g.th, h - fila0);
      rapido::tesela(plan, buffer, convertido, x, tw, fila0, th, !o.sinAvx2, Arena::delHilo());
    });
    return true;
  }
  // Columns [x, x + tw) of the buffer rows fila0 … fila0 + th − 1, in BGRA.
  auto porFlotantes = [&](int x, int tw, int fila0, int th) {
    const RegionPx r{x, h - (fila0 + th), tw, th};
    const simd::SinDenormales sinDenormales;  // the caller's own setting returns after the tile
    Arena& arena = Arena::delHilo();
    Rebobinar rb(arena);
    const std::size_t paso = 4 * static_cast<std::size_t>(tw);
    const Tesela t{arena.pedir(paso * th), paso};
    pintar(raiz, r, t, arena);
    // Buffer row fila0 + k is engine row th − 1 − k of the tile.
    for (int k = 0; k < th; ++k) {
      almacen::filaBGRA(t.fila(th - 1 - k), buffer.plano(0) + (fila0 + k) * buffer.paso(0) + 4 * x, tw);
    }
  };
  pool.paraCada(g.total(), o.hilos, [&](int indice) {
    // Tiles are laid out in buffer rows (top down); the engine's y grows up.
    const int col = indice % g.columnas, fil = indice / g.columnas;
    const int x = col * g.tw, fila0 = fil * g.th;
    const int tw = std::min(g.tw, w - x), th = std::min(g.th, h - fila0);
    const RegionPx r{x, h - (fila0 + th), tw, th};
    if (!nv12) {
      // Columns showing one buffer's pixels unchanged (the commonest case
      // under a full-screen layer) are a copy of its bytes. A tile that holds
      // other pixels too, such as the seam of a moving layer, is taken in
      // pieces: the float path gives the same bytes whatever the split, so
      // the rest goes that way in runs as wide as possible.
      auto copiar = [&](const BytesBGRA& b, int x0, int ancho) {
        for (int k = 0; k < th; ++k) {
          std::memcpy(buffer.plano(0) + (fila0 + k) * buffer.paso(0) + 4 * x0, b.fila0 + (th - 1 - k) * b.paso,
                      4 * static_cast<std::size_t>(ancho));
        }
      };
      if (const auto b = raiz.bytesBGRA(r)) {
        copiar(*b, x, tw);
        return convertir(x, tw, fila0, th);
      }
      int pendiente = x;
      for (int x0 = x; x0 < x + tw; x0 += kPiezaCopia) {
        const int ancho = std::min(kPiezaCopia, x + tw - x0);
        if (const auto b = raiz.bytesBGRA({x0, r.y, ancho, th})) {
          if (pendiente < x0) porFlotantes(pendiente, x0 - pendiente, fila0, th);
          copiar(*b, x0, ancho);
          pendiente = x0 + ancho;
        }
      }
      if (pendiente < x + tw) porFlotantes(pendiente, x + tw - pendiente, fila0, th);
      return convertir(x, tw, fila0, th);
    }
    const simd::SinDenormales sinDenormales;
    Arena& arena = Arena::delHilo();
    Rebobinar rb(arena);
    const std::size_t paso = 4 * static_cast<std::size_t>(tw);
    const Tesela t{arena.pedir(paso * th), paso};
    pintar(raiz, r, t, arena);
    // Buffer row fila0 + k is engine row th − 1 − k of the tile.
    for (int k = 0; k < th; k += 2) {
      const bool dos = k + 1 < th;
      std::uint8_t* y0 = buffer.plano(0) + (fila0 + k) * buffer.paso(0) + x;
      almacen::filasNV12(t.fila(th - 1 - k), dos ? t.fila(th - 2 - k) : nullptr, y0, dos ? y0 + buffer.paso(0) : nullptr,
                         buffer.plano(1) + (fila0 + k) / 2 * buffer.paso(1) + x, tw);
    }
  });
  return true;
}

}  // namespace

bool convertirBGRAaNV12(const BufferPixeles& bgra, BufferPixeles& nv12, const OpcionesRender& o) {
  if (!mismoTamano(bgra, nv12)) return false;
  const int w = bgra.ancho(), h = bgra.alto();
  // Whole-width bands of even height: each task reads its rows once.
  const int banda = std::max(2, (o.altoTesela > 0 ? o.altoTesela : 64) / 2 * 2);
  const int bandas = (h + banda - 1) / banda;
  PoolTrabajadores& pool = o.pool != nullptr ? *o.pool : PoolTrabajadores::compartido();
  pool.paraCada(bandas, o.hilos, [&](int b) {
    const int fila0 = b * banda;
    convertirParte(bgra, nv12, 0, w, fila0, std::min(h, fila0 + banda) - fila0, !o.sinAvx2);
  });
  return true;
}

}  // namespace travia::plataforma

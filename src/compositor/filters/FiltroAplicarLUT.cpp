/*
 * Turns a colour table file into a cube of floats and grades pictures with it. When settings
 * change, actualizar refreshes the blend arguments and, only if the path differs, reads the new
 * file through leerCube or leerPNG. aplicar then works from the stored table alone and touches no
 * file. After a failed read there is no table, so pictures pass through unchanged while aviso
 * reports the error with its path.
 */
#include "compositor/filters/FiltroAplicarLUT.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "compositor/filters/KernelsFiltrosComposicion.h"
#include "foundation/Idioma.h"
#include "platform/image_decode/ImagenFija.h"

namespace travia {

using plataforma::Imagen;

namespace {

// Strict UTF-8: a table that is not text is a file error, not a bad table.
bool esUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte gives the length, the first payload bits and the smallest code point that
    // needs that length. E2 80 A8, for example, starts with cp = 2 and grows to 0x80 and then
    // 0x2028.
    std::size_t largo;
    std::uint32_t cp, minimo;
    if ((c & 0xE0) == 0xC0) {
      largo = 2, cp = c & 0x1Fu, minimo = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      largo = 3, cp = c & 0x0Fu, minimo = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      largo = 4, cp = c & 0x07u, minimo = 0x10000;
    } else {
      return false;
    }
    // Checked before the inner loop so that a sequence cut off by the end of the text is never
    // read past it.
    if (s.size() - i < largo) return false;
    for (std::size_t k = 1; k < largo; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past the Unicode
    // range and surrogates.
    if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += largo;
  }
  return true;
}

}  // namespace

DiccionarioAjustes FiltroAplicarLUT::ajustesPorDefectoTipo() {
  return {{"image_path", ValorAjuste::texto("")},
          {"clut_amount", ValorAjuste::numero(1)},
          {"passthrough_alpha", ValorAjuste::booleano(true)}};
}

std::vector<DescripcionAjusteCaptura> FiltroAplicarLUT::propiedadesTipo() {
  return {archivoPropComposicion("image_path", "Ruta", {"cube", "png"},
                                 "Archivo .cube (3D) o .png en mosaico (p. ej. 512×512 = 64³)"),
          numeroPropComposicion("clut_amount", "Cantidad", 0, 1, 0.0001),
          casillaPropComposicion("passthrough_alpha", "Traspasar alfa")};
}

std::string FiltroAplicarLUT::descripcion(ErrorLUT e) {
  switch (e) {
    case ErrorLUT::archivo:
      return T("No se pudo leer el archivo LUT");
    case ErrorLUT::unaDimension:
      return T("LUT 1D no soportada");
    case ErrorLUT::cubeInvalido:
      return T("Archivo .cube inválido");
    case ErrorLUT::imagenIlegible:
      return T("No se pudo leer la imagen LUT");
    case ErrorLUT::tamanoImagen:
      return T("Tamaño de LUT PNG no válido");
  }
  return {};
}

std::expected<TablaLUT, ErrorLUT> FiltroAplicarLUT::leerCube(const std::string& ruta) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(ruta, ec);
  // The size is checked before the buffer below is allocated, so an oversized file costs no
  // memory.
  if (ec || bytes > kBytesMaximosCube) return std::unexpected(ErrorLUT::archivo);
  std::ifstream archivo(ruta, std::ios::binary);
  if (!archivo) return std::unexpected(ErrorLUT::archivo);
  std::string texto(static_cast<std::size_t>(bytes), '\0');
  archivo.read(texto.data(), static_cast<std::streamsize>(bytes));
  // Keeps only the bytes really read, in case the file became shorter after its size was taken.
  texto.resize(static_cast<std::size_t>(archivo.gcount()));
  if (!esUTF8(texto)) return std::unexpected(ErrorLUT::archivo);
  return leerTextoCube(texto);
}

std::expected<TablaLUT, ErrorLUT> FiltroAplicarLUT::leerPNG(const std::string& ruta) {
  // The shape is judged from the header, before any pixel memory is taken.
  const auto t = plataforma::tamanoImagenFija(ruta);
  if (!t) return std::unexpected(ErrorLUT::imagenIlegible);
  // 64-bit, so the area and n * n * n below don't overflow an int.
  const std::int64_t w = t->ancho, h = t->alto, area = w * h;
  const auto n = static_cast<std::int64_t>(std::llround(std::cbrt(static_cast<double>(area))));
  // The pixel count must be an exact cube and whole tiles must fit across. 512×512 is 262144 = 64³
  // with 8 tiles per row; 500×500 rounds to n = 63, whose cube is 250047, not 250000.
  if (n < 2 || n > kLadoMaximoLUT || area != n * n * n || w % n != 0) return std::unexpected(ErrorLUT::tamanoImagen);
  const std::int64_t porFila = w / n;
  // Rows of tiles, rounded up, times the tile height must fit. 24×9 gives n = 6 and 4 tiles per
  // row, so 2 rows need 12 pixels and 9 are too few.
  if ((n + porFila - 1) / porFila * n > h) return std::unexpected(ErrorLUT::tamanoImagen);
  const auto mapa = plataforma::decodificarImagenFija(ruta);
  if (!mapa || mapa->formato() != plataforma::FormatoPixel::bgra) return std::unexpected(ErrorLUT::imagenIlegible);
  // The loops below index by the header's size, so the decoded picture must have it too.
  if (mapa->ancho() != w || mapa->alto() != h) return std::unexpected(ErrorLUT::tamanoImagen);

  const auto lado = static_cast<std::size_t>(n), tiras = static_cast<std::size_t>(porFila);
  TablaLUT tabla{static_cast<int>(n), std::vector<float>(lado * lado * lado * 4)};
  const std::uint8_t* px = mapa->plano(0);
  const std::size_t paso = mapa->paso(0);
  float* d = tabla.datos.data();
  for (std::size_t b = 0; b < lado; ++b) {
    for (std::size_t g = 0; g < lado; ++g) {
      // Blue picks the tile, green the row in it and red the column. With n = 64 and 8 tiles per
      // row, b = 9 starts at row 64, column 64.
      const std::size_t fila = (b / tiras) * lado + g;
      const std::uint8_t* f = px + fila * paso + (b % tiras) * lado * 4;
      for (std::size_t r = 0; r < lado; ++r, d += 4) {
        const std::uint8_t* p = f + r * 4;  // B, G, R, A
        d[0] = p[2] / 255.0f;
        d[1] = p[1] / 255.0f;
        d[2] = p[0] / 255.0f;
        d[3] = 1.0f;
      }
    }
  }
  return tabla;
}

std::optional<std::string> FiltroAplicarLUT::aviso() const {
  if (!error_) return std::nullopt;
  return T("{0}: «{1}»", *error_, rutaCargada_);
}

void FiltroAplicarLUT::actualizar() {
  cantidad_ = static_cast<float>(std::clamp(num("clut_amount"), 0.0, 1.0));
  // A NaN amount becomes 0, which leaves the original colours.
  if (std::isnan(num("clut_amount"))) cantidad_ = 0;
  traspasarAlfa_ = booleano("passthrough_alpha");
  argumentos_ = {cantidad_, traspasarAlfa_ ? 1.0f : 0.0f};

  const std::string ruta = texto("image_path");
  if (ruta == rutaCargada_) return;
  // Recorded before the read, so a file that fails is not tried again on every settings change,
  // only once the path differs.
  rutaCargada_ = ruta;
  datos_.reset();
  dimension_ = 0;
  error_.reset();
  if (ruta.empty()) return;
  std::string minusculas = ruta;
  std::transform(minusculas.begin(), minusculas.end(), minusculas.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Anything that doesn't end in .cube, in either case, is read as a tiled image.
  auto tabla = minusculas.ends_with(".cube") ? leerCube(ruta) : leerPNG(ruta);
  if (!tabla) {
    error_ = descripcion(tabla.error());
    return;
  }
  dimension_ = tabla->lado;
  // A new vector for each table: whoever still holds the previous pointer keeps its values
  // unchanged.
  datos_ = std::make_shared<const std::vector<float>>(std::move(tabla->datos));
}

Imagen FiltroAplicarLUT::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  if (!datos_ || dimension_ <= 0) return entrada;
  const Imagen cubo = entrada.cuboColor(dimension_, datos_).recortada(entrada.extension());
  // At full amount with no alpha to carry over there is nothing to blend, so the kernel is
  // skipped.
  if (cantidad_ >= 0.999f && !traspasarAlfa_) return cubo;
  const Imagen r =
      Imagen::aplicar(KernelsFiltrosComposicion::mezclaCantidad(), entrada.extension(), {entrada, cubo}, argumentos_);
  // If the kernel yields nothing, the graded picture is used without the blend.
  return r.esVacia() ? cubo : r;
}

}  // namespace travia

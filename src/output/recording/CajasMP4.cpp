/*
 * Reads and builds MP4 boxes over bytes in memory, and lists a file's top-level boxes through its
 * descriptor. A Caja holds positions rather than data, so cuerpo, entera and hijos must be given
 * the same view the box was listed from. The duration helpers work on a body, except conDuracion,
 * which takes the whole box and its header length. Absent or short fields come back as nullopt,
 * and cubreArchivo judges the list that cajasArchivo returns.
 */
#include "output/recording/CajasMP4.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/bytes/OrdenBytes.h"
#include "platform/files/Descriptor.h"

namespace travia::EdicionMP4 {

using plataforma::LectorBytes;

// Exactly four bytes are appended: a shorter name is padded with spaces and a longer one is cut,
// so the fields after it stay aligned.
void tipo4(Bytes& d, std::string_view tipo) {
  for (std::size_t i = 0; i < 4; ++i) d.push_back(i < tipo.size() ? static_cast<std::uint8_t>(tipo[i]) : ' ');
}

void anexar(Bytes& d, Vista v) { d.insert(d.end(), v.begin(), v.end()); }

// subspan checks no bounds, so the box must lie wholly inside datos, as those listed by cajas()
// do.
Vista cuerpo(Vista datos, const Caja& c) {
  return datos.subspan(static_cast<std::size_t>(c.inicio + c.cabecera), static_cast<std::size_t>(c.tam - c.cabecera));
}

Vista entera(Vista datos, const Caja& c) {
  return datos.subspan(static_cast<std::size_t>(c.inicio), static_cast<std::size_t>(c.tam));
}

// Child positions count from the start of datos, not from the parent, so a child can be passed
// back here with the same view at any depth.
std::vector<Caja> hijos(Vista datos, const Caja& c) {
  return cajas(datos, static_cast<std::size_t>(c.inicio + c.cabecera), static_cast<std::size_t>(c.inicio + c.tam));
}

// The pointer leads into lista, which must stay alive and unmodified while it is used.
const Caja* primera(const std::vector<Caja>& lista, std::string_view tipo) {
  auto it = std::ranges::find_if(lista, [&](const Caja& c) { return c.tipo == tipo; });
  return it == lista.end() ? nullptr : &*it;
}

std::optional<CampoDuracion> campoDuracion(Vista b, bool esTkhd) {
  if (b.empty()) return std::nullopt;
  const bool v1 = b[0] == 1;
  // The version 1 layout has 64-bit dates, which push the duration 8 bytes further: 20 to 28 in a
  // track header, 16 to 24 in a movie header.
  CampoDuracion c{esTkhd ? (v1 ? 28u : 20u) : (v1 ? 24u : 16u), v1};
  if (b.size() < c.offset + (v1 ? 8u : 4u)) return std::nullopt;
  return c;
}

std::optional<std::uint64_t> leerDuracion(Vista b, bool esTkhd) {
  const auto c = campoDuracion(b, esTkhd);
  if (!c) return std::nullopt;
  return c->ancho64 ? LectorBytes(b, c->offset).u64() : LectorBytes(b, c->offset).u32();
}

Bytes conDuracion(Vista caja, int cabecera, bool esTkhd, std::uint64_t duracion) {
  Bytes out(caja.begin(), caja.end());
  const auto c = campoDuracion(caja.subspan(static_cast<std::size_t>(cabecera)), esTkhd);
  if (!c) return out;
  // campoDuracion counts from the body, so the header is added back: 8 + 20 = 28 for a version 0
  // track header.
  const std::size_t o = static_cast<std::size_t>(cabecera) + c->offset;
  const int bytes = c->ancho64 ? 8 : 4;
  const std::uint64_t v = c->ancho64 ? duracion : std::min<std::uint64_t>(duracion, 0xFFFFFFFFu);
  for (int i = 0; i < bytes; ++i)
    out[o + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
  return out;
}

std::optional<Mdhd> leerMdhd(Vista b) {
  if (b.empty()) return std::nullopt;
  if (b[0] == 1) {
    if (b.size() < 32) return std::nullopt;
    return Mdhd{LectorBytes(b, 20).u32(), LectorBytes(b, 24).u64()};
  }
  if (b.size() < 20) return std::nullopt;
  return Mdhd{LectorBytes(b, 12).u32(), LectorBytes(b, 16).u32()};
}

std::expected<std::vector<Caja>, ErrorEdicionMP4> cajasArchivo(int fd, std::uint64_t longitud) {
  std::vector<Caja> lista;
  std::uint64_t o = 0;
  while (o + 8 <= longitud) {
    std::uint8_t cab[16];
    const std::int64_t leidos = plataforma::leerEn(fd, cab, sizeof cab, static_cast<std::int64_t>(o));
    if (leidos < 0) return std::unexpected(ErrorEdicionMP4::sistema(errno));
    if (leidos < 8) break;
    Vista v(cab, static_cast<std::size_t>(leidos));
    const std::uint32_t tam32 = LectorBytes(v, 0).u32();
    std::uint64_t tam = tam32;
    int cabecera = 8;
    if (tam32 == 1) {
      if (leidos < 16) break;
      tam = LectorBytes(v, 8).u64();
      cabecera = 16;
    } else if (tam32 == 0) {
      // Size 0 means the box runs to the end of the file.
      tam = longitud - o;
    }
    // A size smaller than its own header, or too large for a file offset, ends the list: no box after it can be
    // told apart, and a negative size would send the reader backwards.
    if (tam < static_cast<std::uint64_t>(cabecera) || tam > static_cast<std::uint64_t>(INT64_MAX)) break;
    lista.push_back({std::string(reinterpret_cast<const char*>(cab) + 4, 4), static_cast<std::int64_t>(o), cabecera,
                     static_cast<std::int64_t>(tam)});
    // The loop condition keeps o within longitud, so this subtraction cannot wrap, and o += tam
    // never passes the end.
    if (tam > longitud - o) break;
    o += tam;
  }
  return lista;
}

std::uint64_t finCaja(const Caja& c) {
  return static_cast<std::uint64_t>(c.inicio) + static_cast<std::uint64_t>(c.tam);
}

// Looking at the last box is enough, because cajasArchivo starts each one where the previous
// ended. An empty list does not cover even an empty file.
bool cubreArchivo(const std::vector<Caja>& lista, std::uint64_t longitud) {
  return !lista.empty() && finCaja(lista.back()) == longitud;
}

}  // namespace travia::EdicionMP4

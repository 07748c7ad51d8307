#include "output/recording/AplanadoMP4.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "output/recording/CajasMP4.h"
#include "platform/bytes/OrdenBytes.h"
#include "platform/files/Descriptor.h"

namespace travia::EdicionMP4 {

namespace {

using plataforma::agregarBE32;
using plataforma::agregarBE64;
using plataforma::LectorBytes;

constexpr std::uint32_t kNoSincrona = 0x00010000;  // sample_is_non_sync_sample
// A fragment header larger than this is not read: a damaged size field must not turn into a huge allocation.
constexpr std::int64_t kMaxMoof = 64LL << 20;
// A decode time past this is refused: millennia at any time scale, and it leaves room for a sample's duration
// and composition offset on top in the signed sums of where samples end.
constexpr std::uint64_t kMaxDecodificacion = std::uint64_t{1} << 62;

ErrorEdicionMP4 formato(const char* texto) { return ErrorEdicionMP4::formato(texto); }

// A run of equal values in a sample table.
struct Racha {
  std::uint32_t cuenta = 0;
  std::int64_t valor = 0;
};

void agregarRacha(std::vector<Racha>& rachas, std::int64_t valor) {
  if (!rachas.empty() && rachas.back().valor == valor)
    ++rachas.back().cuenta;
  else
    rachas.push_back({1, valor});
}

// One track's samples as the fragments give them, in the compact form the plain tables take.
struct Pista {
  std::uint32_t duracionDef = 0, tamanoDef = 0, banderasDef = 0;  // the movie's defaults (trex)
  std::vector<std::uint32_t> tamanos;
  std::vector<Racha> duraciones;
  std::vector<Racha> composicion;
  std::vector<std::uint32_t> sincronas;                         // sample numbers, from 1
  std::vector<std::pair<std::uint64_t, std::uint32_t>> trozos;  // file offset, samples
  std::optional<std::uint64_t> inicio;                          // decode time of the first sample
  std::uint64_t dts = 0;                                        // decode time of the next sample
  std::int64_t finComposicion = 0;                              // when the last sample to be shown ends

  std::uint64_t duracion() const { return dts - inicio.value_or(dts); }
  // From the first sample's decode time to the end of the last one shown: the presentation an edit runs to.
  std::int64_t finMostrado() const { return finComposicion - static_cast<std::int64_t>(inicio.value_or(0)); }

  // A fragment that starts later than the samples before it end: a plain table holds no gap, so the sample
  // before it lasts until it starts. False for a time no recording reaches, or a gap that sample's 32-bit
  // duration in the table cannot hold.
  bool alcanzar(std::uint64_t t) {
    if (t > kMaxDecodificacion) return false;
    if (!inicio) {
      inicio = dts = t;
      return true;
    }
    if (t <= dts || duraciones.empty()) return true;
    const std::uint64_t ultima = static_cast<std::uint64_t>(duraciones.back().valor) + (t - dts);
    if (ultima > 0xFFFFFFFFu) return false;
    if (--duraciones.back().cuenta == 0) duraciones.pop_back();
    duraciones.push_back({1, static_cast<std::int64_t>(ultima)});
    dts = t;
    return true;
  }
};

// The id, media time scale and header duration of the movie's first video track.
struct PistaVideo {
  std::uint32_t id = 0;
  Mdhd medio;
};

std::uint32_t idPista(Vista moov, const Caja& trak) {
  const auto lista = hijos(moov, trak);
  const Caja* tkhd = primera(lista, "tkhd");
  if (!tkhd) return 0;
  const Vista b = cuerpo(moov, *tkhd);
  return b.empty() ? 0 : LectorBytes(b, b[0] == 1 ? 20 : 12).u32();
}

std::optional<PistaVideo> pistaVideo(Vista moov, const Caja& raiz) {
  for (const Caja& trak : hijos(moov, raiz)) {
    if (trak.tipo != "trak") continue;
    const auto lista = hijos(moov, trak);
    const Caja* mdia = primera(lista, "mdia");
    if (!mdia) continue;
    const auto deMdia = hijos(moov, *mdia);
    const Caja* hdlr = primera(deMdia, "hdlr");
    const Caja* mdhd = primera(deMdia, "mdhd");
    if (!hdlr || !mdhd) continue;
    const Vista h = cuerpo(moov, *hdlr);
    // version and flags, pre_defined, then the handler type
    if (h.size() < 12 || std::string_view(reinterpret_cast<const char*>(h.data()) + 8, 4) != "vide") continue;
    const auto medio = leerMdhd(cuerpo(moov, *mdhd));
    if (!medio || medio->escala == 0) continue;
    return PistaVideo{idPista(moov, trak), *medio};
  }
  return std::nullopt;
}

std::map<std::uint32_t, Pista> pistasDe(Vista moov, const Caja& raiz) {
  std::map<std::uint32_t, Pista> pistas;
  for (const Caja& c : hijos(moov, raiz)) {
    if (c.tipo == "trak") pistas[idPista(moov, c)];
    if (c.tipo != "mvex") continue;
    for (const Caja& t : hijos(moov, c)) {
      if (t.tipo != "trex") continue;
      LectorBytes r(cuerpo(moov, t), 4);
      Pista& p = pistas[r.u32()];
      r.saltar(4);  // sample description index
      p.duracionDef = r.u32();
      p.tamanoDef = r.u32();
      p.banderasDef = r.u32();
    }
  }
  return pistas;
}

// `longitud`: the file's, which the samples' data lies in. `muestrasLibres`: how many more samples the file
// can hold, shared by every run of every fragment: each sample takes a byte of it at the least (of its data,
// or of its entry in a run's table), so runs that go over the same bytes again cannot multiply them.
std::expected<void, ErrorEdicionMP4> leerTraf(Vista moof, const Caja& traf, std::uint64_t inicioMoof,
                                              std::uint64_t longitud, std::uint64_t& muestrasLibres,
                                              std::map<std::uint32_t, Pista>& pistas) {
  const auto lista = hijos(moof, traf);
  const Caja* tfhd = primera(lista, "tfhd");
  if (!tfhd) return std::unexpected(formato("traf sin tfhd"));
  LectorBytes h(cuerpo(moof, *tfhd));
  const std::uint32_t banderas = h.u32() & 0xFFFFFF;
  const auto it = pistas.find(h.u32());
  if (it == pistas.end()) return std::unexpected(formato("fragmento de una pista desconocida"));
  Pista& p = it->second;
  // Without an explicit base, data offsets count from the fragment header (as default-base-is-moof says).
  std::uint64_t base = inicioMoof;
  if (banderas & 0x1) base = h.u64();
  if (banderas & 0x2) h.saltar(4);
  const std::uint32_t duracionDef = banderas & 0x8 ? h.u32() : p.duracionDef;
  const std::uint32_t tamanoDef = banderas & 0x10 ? h.u32() : p.tamanoDef;
  const std::uint32_t banderasDef = banderas & 0x20 ? h.u32() : p.banderasDef;
  if (!h) return std::unexpected(formato("tfhd corto"));
  if (const Caja* tfdt = primera(lista, "tfdt")) {
    LectorBytes t(cuerpo(moof, *tfdt));
    const bool v1 = t.u32() >> 24 == 1;
    const std::uint64_t decodificacion = v1 ? t.u64() : t.u32();
    if (!t) return std::unexpected(formato("tfdt corto"));
    if (!p.alcanzar(decodificacion)) return std::unexpected(formato("tfdt fuera del tiempo de la pista"));
  } else if (!p.inicio) {
    p.inicio = p.dts = 0;
  }

  std::uint64_t siguiente = base;  // where a run without its own data offset starts
  for (const Caja& c : lista) {
    if (c.tipo != "trun") continue;
    LectorBytes r(cuerpo(moof, c));
    const std::uint8_t version = r.u8();
    const std::uint32_t f = r.u24();
    const std::uint32_t n = r.u32();
    std::uint64_t pos = siguiente;
    if (f & 0x1) pos = base + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(r.u32())));
    const bool conPrimera = f & 0x4;
    const std::uint32_t primeraBandera = conPrimera ? r.u32() : 0;
    const std::size_t porMuestra =
        4 * ((f & 0x100 ? 1U : 0U) + (f & 0x200 ? 1U : 0U) + (f & 0x400 ? 1U : 0U) + (f & 0x800 ? 1U : 0U));
    if (!r || (porMuestra > 0 && n > r.restantes() / porMuestra)) return std::unexpected(formato("trun corto"));
    if (n > muestrasLibres) return std::unexpected(formato("más muestras que bytes en el archivo"));
    muestrasLibres -= n;
    // A run that gives no size of its own per sample is bounded by the file its samples' data lies in, before a
    // table of them is built.
    if (!(f & 0x200) && n > 0 && (tamanoDef == 0 || pos > longitud || n > (longitud - pos) / tamanoDef))
      return std::unexpected(formato("trun más largo que el archivo"));
    if (n == 0) continue;
    p.trozos.emplace_back(pos, n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t duracion = f & 0x100 ? r.u32() : duracionDef;
      const std::uint32_t tamano = f & 0x200 ? r.u32() : tamanoDef;
      std::uint32_t bandera = f & 0x400 ? r.u32() : banderasDef;
      if (i == 0 && conPrimera) bandera = primeraBandera;
      const std::uint32_t cts = f & 0x800 ? r.u32() : 0;
      const std::int64_t composicion = version == 0 ? std::int64_t{cts} : std::int64_t{static_cast<std::int32_t>(cts)};
      if (p.dts > kMaxDecodificacion - duracion) return std::unexpected(formato("trun fuera del tiempo de la pista"));
      p.tamanos.push_back(tamano);
      agregarRacha(p.duraciones, duracion);
      agregarRacha(p.composicion, composicion);
      p.finComposicion = std::max(p.finComposicion, static_cast<std::int64_t>(p.dts) + composicion + duracion);
      if (!(bandera & kNoSincrona)) p.sincronas.push_back(static_cast<std::uint32_t>(p.tamanos.size()));
      p.dts += duracion;
      pos += tamano;
    }
    siguiente = pos;
  }
  return {};
}

Bytes cajaCompleta(std::string_view tipo, std::uint32_t versionYBanderas, const Bytes& resto) {
  Bytes c;
  agregarBE32(c, versionYBanderas);
  anexar(c, resto);
  return caja(tipo, c);
}

Bytes tablaRachas(std::string_view tipo, const std::vector<Racha>& rachas, std::uint32_t version) {
  Bytes b;
  agregarBE32(b, static_cast<std::uint32_t>(rachas.size()));
  for (const Racha& r : rachas) {
    agregarBE32(b, r.cuenta);
    agregarBE32(b, static_cast<std::uint32_t>(r.valor));
  }
  return cajaCompleta(tipo, version << 24, b);
}

// The sample tables of a plain file: the sample description kept, every other table built from the fragments.
Bytes stblPlano(Vista moov, const Caja& stbl, const Pista& p) {
  Bytes out;
  for (const Caja& c : hijos(moov, stbl)) {
    if (c.tipo == "stsd") anexar(out, entera(moov, c));
  }
  anexar(out, tablaRachas("stts", p.duraciones, 0));
  if (std::ranges::any_of(p.composicion, [](const Racha& r) { return r.valor != 0; })) {
    const bool negativa = std::ranges::any_of(p.composicion, [](const Racha& r) { return r.valor < 0; });
    anexar(out, tablaRachas("ctts", p.composicion, negativa ? 1 : 0));
  }
  if (p.sincronas.size() != p.tamanos.size()) {
    Bytes b;
    agregarBE32(b, static_cast<std::uint32_t>(p.sincronas.size()));
    for (std::uint32_t s : p.sincronas) agregarBE32(b, s);
    anexar(out, cajaCompleta("stss", 0, b));
  }
  std::vector<Racha> porTrozo;
  for (std::uint32_t k = 0; k < p.trozos.size(); ++k) {
    if (porTrozo.empty() || porTrozo.back().cuenta != p.trozos[k].second)
      porTrozo.push_back({p.trozos[k].second, static_cast<std::int64_t>(k) + 1});
  }
  Bytes stsc;
  agregarBE32(stsc, static_cast<std::uint32_t>(porTrozo.size()));
  for (const Racha& r : porTrozo) {
    agregarBE32(stsc, static_cast<std::uint32_t>(r.valor));  // first chunk
    agregarBE32(stsc, r.cuenta);                             // samples per chunk
    agregarBE32(stsc, 1);                                    // sample description
  }
  anexar(out, cajaCompleta("stsc", 0, stsc));
  Bytes stsz;
  const bool iguales =
      !p.tamanos.empty() && std::ranges::all_of(p.tamanos, [&](std::uint32_t t) { return t == p.tamanos.front(); });
  agregarBE32(stsz, iguales ? p.tamanos.front() : 0);
  agregarBE32(stsz, static_cast<std::uint32_t>(p.tamanos.size()));
  if (!iguales) {
    for (std::uint32_t t : p.tamanos) agregarBE32(stsz, t);
  }
  anexar(out, cajaCompleta("stsz", 0, stsz));
  const bool largos = std::ranges::any_of(p.trozos, [](const auto& t) { return t.first > 0xFFFFFFFFu; });
  Bytes co;
  agregarBE32(co, static_cast<std::uint32_t>(p.trozos.size()));
  for (const auto& [offset, muestras] : p.trozos) {
    if (largos)
      agregarBE64(co, offset);
    else
      agregarBE32(co, static_cast<std::uint32_t>(offset));
  }
  anexar(out, cajaCompleta(largos ? "co64" : "stco", 0, co));
  return caja("stbl", out);
}

// Rounded up, as the muxer does for a plain file: a header a fraction short would cut the last sample. A movie
// time scale far finer than the media's can ask for more than 64 bits hold: the header then says the most it can.
std::uint64_t enEscalaPelicula(double tiempoMedio, std::uint32_t escalaPelicula, std::uint32_t escalaMedio) {
  const double t = std::ceil(tiempoMedio * escalaPelicula / static_cast<double>(escalaMedio));
  constexpr double k2a64 = 18446744073709551616.0;
  return t < k2a64 ? static_cast<std::uint64_t>(t) : std::numeric_limits<std::uint64_t>::max();
}

// The edit list moved onto the plain media timeline, which starts at the track's first sample; its last
// edit runs to the end of the last sample shown, which the fragmented header could not know.
std::vector<EntradaEdicion> edicionesPlanas(Vista elstCuerpo, const Pista& p, std::uint32_t escalaPelicula,
                                            std::uint32_t escalaMedio) {
  LectorBytes r(elstCuerpo);
  const bool v1 = r.u32() >> 24 == 1;
  const std::uint32_t n = r.u32();
  std::vector<EntradaEdicion> entradas;
  for (std::uint32_t i = 0; i < n && r; ++i) {
    EntradaEdicion e;
    e.duracion = v1 ? r.u64() : r.u32();
    e.tiempoMedio = v1 ? static_cast<std::int64_t>(r.u64()) : std::int64_t{static_cast<std::int32_t>(r.u32())};
    r.saltar(4);  // rate
    if (!r) break;
    if (e.tiempoMedio >= 0)
      e.tiempoMedio = std::max<std::int64_t>(0, e.tiempoMedio - static_cast<std::int64_t>(p.inicio.value_or(0)));
    entradas.push_back(e);
  }
  auto ultima = std::ranges::find_if(entradas.rbegin(), entradas.rend(),
                                     [](const EntradaEdicion& e) { return e.tiempoMedio >= 0; });
  if (ultima != entradas.rend() && escalaMedio > 0) {
    const auto resto = static_cast<double>(p.finMostrado() - ultima->tiempoMedio);
    ultima->duracion = enEscalaPelicula(std::max(0.0, resto), escalaPelicula, escalaMedio);
  }
  return entradas;
}

struct TrakPlano {
  Bytes bytes;
  std::uint64_t duracion = 0;  // movie time scale
};

std::expected<TrakPlano, ErrorEdicionMP4> trakPlano(Vista moov, const Caja& trak, const Pista& p,
                                                    std::uint32_t escalaPelicula) {
  const auto lista = hijos(moov, trak);
  const Caja* mdia = primera(lista, "mdia");
  if (!mdia) return std::unexpected(formato("sin mdia"));
  const auto deMdia = hijos(moov, *mdia);
  const Caja* mdhd = primera(deMdia, "mdhd");
  const auto medio = mdhd ? leerMdhd(cuerpo(moov, *mdhd)) : std::nullopt;
  if (!medio || medio->escala == 0) return std::unexpected(formato("sin mdhd"));

  std::optional<std::vector<EntradaEdicion>> ediciones;
  if (const Caja* edts = primera(lista, "edts")) {
    const auto deEdts = hijos(moov, *edts);
    if (const Caja* e = primera(deEdts, "elst"))
      ediciones = edicionesPlanas(cuerpo(moov, *e), p, escalaPelicula, medio->escala);
  }
  std::uint64_t duracion = 0;
  if (ediciones) {
    for (const auto& e : *ediciones) duracion += e.duracion;
  } else {
    duracion = enEscalaPelicula(static_cast<double>(p.duracion()), escalaPelicula, medio->escala);
  }

  Bytes out;
  for (const Caja& c : lista) {
    if (c.tipo == "tkhd") {
      anexar(out, conDuracion(entera(moov, c), c.cabecera, true, duracion));
    } else if (c.tipo == "edts") {
      if (ediciones) anexar(out, caja("edts", elst(*ediciones)));
    } else if (c.tipo == "mdia") {
      Bytes m;
      for (const Caja& h : deMdia) {
        if (h.tipo == "mdhd") {
          anexar(m, conDuracion(entera(moov, h), h.cabecera, false, p.duracion()));
        } else if (h.tipo == "minf") {
          Bytes minf;
          for (const Caja& k : hijos(moov, h))
            anexar(minf,
                   k.tipo == "stbl" ? stblPlano(moov, k, p) : Bytes(entera(moov, k).begin(), entera(moov, k).end()));
          anexar(m, caja("minf", minf));
        } else {
          anexar(m, entera(moov, h));
        }
      }
      anexar(out, caja("mdia", m));
    } else {
      anexar(out, entera(moov, c));
    }
  }
  return TrakPlano{caja("trak", out), duracion};
}

// The movie box of the plain file: no fragment defaults, every track with its full tables and durations.
std::expected<Bytes, ErrorEdicionMP4> moovPlano(Vista moov, const std::map<std::uint32_t, Pista>& pistas) {
  const int cabecera = moov.size() >= 16 && LectorBytes(moov, 0).u32() == 1 ? 16 : 8;
  const Caja raiz{"moov", 0, cabecera, static_cast<std::int64_t>(moov.size())};
  const auto lista = hijos(moov, raiz);
  const Caja* mvhd = primera(lista, "mvhd");
  if (!mvhd || cuerpo(moov, *mvhd).empty()) return std::unexpected(formato("sin mvhd"));
  const Vista b = cuerpo(moov, *mvhd);
  const std::uint32_t escalaPelicula = LectorBytes(b, b[0] == 1 ? 20 : 12).u32();

  std::vector<Bytes> traks;
  std::uint64_t duracion = 0;
  for (const Caja& c : lista) {
    if (c.tipo != "trak") continue;
    const auto it = pistas.find(idPista(moov, c));
    auto t = trakPlano(moov, c, it == pistas.end() ? Pista{} : it->second, escalaPelicula);
    if (!t) return std::unexpected(t.error());
    duracion = std::max(duracion, t->duracion);
    traks.push_back(std::move(t->bytes));
  }
  Bytes out;
  std::size_t k = 0;
  for (const Caja& c : lista) {
    if (c.tipo == "mvex") continue;
    if (c.tipo == "mvhd")
      anexar(out, conDuracion(entera(moov, c), c.cabecera, false, duracion));
    else if (c.tipo == "trak")
      anexar(out, traks[k++]);
    else
      anexar(out, entera(moov, c));
  }
  return caja("moov", out);
}

std::expected<Bytes, ErrorEdicionMP4> leerCaja(int fd, const Caja& c, std::int64_t maximo) {
  if (c.tam > maximo) return std::unexpected(formato("caja demasiado grande"));
  Bytes datos(static_cast<std::size_t>(c.tam));
  const std::int64_t leidos = plataforma::leerEn(fd, datos.data(), datos.size(), c.inicio);
  if (leidos < 0) return std::unexpected(ErrorEdicionMP4::sistema(errno));
  if (leidos < c.tam) return std::unexpected(formato("caja corta"));
  return datos;
}

// The header of a box of `tam` bytes of type `tipo`, with the 64-bit size when `larga`.
Bytes cabeceraCaja(std::string_view tipo, std::uint64_t tam, bool larga) {
  Bytes c;
  agregarBE32(c, larga ? 1 : static_cast<std::uint32_t>(tam));
  tipo4(c, tipo);
  if (larga) agregarBE64(c, tam);
  return c;
}

// Every moment of the switch leaves a file that plays to its end, after a kill as after a power cut. Readers
// take the first movie box and skip a later one, so while the old header stands the file plays as the
// fragmented one it was, and the new header is on the disk before that changes. A fragment header in front of
// a plain movie box makes readers refuse the file, so the fragments' headers cannot stand aside one by one
// after the old header: one header write turns everything from the old header to the new one into a single
// media box, the new header rules from then on, and the fragment headers turn free out of every reader's
// sight. Last, the old header's place becomes a free box of its own size again, so the file ends as it did
// when it was flattened in one go: free boxes where headers were, the media boxes where they were.
std::expected<void, ErrorEdicionMP4> escribirPlano(const plataforma::Descriptor& archivo,
                                                   const std::vector<Caja>& lista, const Caja& viejo,
                                                   const Bytes& nuevo, const AntesDePaso& antesDePaso) {
  const int fd = archivo.fd();
  int paso = 0;
  const auto antes = [&] {
    if (antesDePaso) antesDePaso(paso);
    ++paso;
  };
  const auto fallo = [](int e) { return std::unexpected(ErrorEdicionMP4::sistema(e)); };
  const auto escribirEn = [&](const Bytes& b, std::int64_t donde) {
    antes();
    return plataforma::escribirTodoEn(fd, b.data(), b.size(), donde);
  };
  const auto sincronizar = [&] {
    antes();
    return archivo.sincronizarDatos();
  };
  // The fragments' random-access index is of no use to a plain file; without it the file still plays whole.
  const std::int64_t fin = lista.back().tipo == "mfra" ? lista.back().inicio : lista.back().inicio + lista.back().tam;
  if (fin < lista.back().inicio + lista.back().tam) {
    antes();
    if (const int e = archivo.truncar(fin); e != 0) return fallo(e);
  }
  if (const int e = escribirEn(nuevo, fin); e != 0) {
    // A full disk: what was written of the new header goes again, and the file stays fragmented.
    archivo.truncar(fin);
    return fallo(e);
  }
  if (const int e = sincronizar(); e != 0) return fallo(e);

  const auto alcance = static_cast<std::uint64_t>(fin - viejo.inicio);
  if (const int e = escribirEn(cabeceraCaja("mdat", alcance, alcance > 0xFFFFFFFFu), viejo.inicio); e != 0)
    return fallo(e);
  if (const int e = sincronizar(); e != 0) return fallo(e);
  for (const Caja& c : lista) {
    if (c.inicio == viejo.inicio || (c.tipo != "moov" && c.tipo != "moof")) continue;
    if (const int e = escribirEn(cabeceraCaja("free", static_cast<std::uint64_t>(c.tam), c.cabecera == 16), c.inicio);
        e != 0)
      return fallo(e);
  }
  if (const int e = sincronizar(); e != 0) return fallo(e);
  if (const int e =
          escribirEn(cabeceraCaja("free", static_cast<std::uint64_t>(viejo.tam), viejo.cabecera == 16), viejo.inicio);
      e != 0)
    return fallo(e);
  if (const int e = sincronizar(); e != 0) return fallo(e);
  return {};
}

// The tracks' samples as the file's fragments give them.
std::expected<void, ErrorEdicionMP4> leerFragmentos(int fd, std::uint64_t longitud, const std::vector<Caja>& lista,
                                                    std::map<std::uint32_t, Pista>& pistas) {
  std::uint64_t muestrasLibres = longitud;
  for (const Caja& c : lista) {
    if (c.tipo != "moof") continue;
    const auto moof = leerCaja(fd, c, kMaxMoof);
    if (!moof) return std::unexpected(moof.error());
    const Caja r{"moof", 0, c.cabecera, c.tam};
    for (const Caja& traf : hijos(*moof, r)) {
      if (traf.tipo != "traf") continue;
      if (auto leido = leerTraf(*moof, traf, static_cast<std::uint64_t>(c.inicio), longitud, muestrasLibres, pistas);
          !leido)
        return std::unexpected(leido.error());
    }
  }
  return {};
}

// A recording opened with its top-level boxes listed.
struct ArchivoCajas {
  plataforma::Descriptor archivo;
  std::uint64_t tamano = 0;
  std::vector<Caja> lista;
};

std::expected<ArchivoCajas, ErrorEdicionMP4> abrirConCajas(const std::filesystem::path& ruta, int modo) {
  auto archivo = plataforma::Descriptor::abrir(ruta, modo);
  if (!archivo) return std::unexpected(ErrorEdicionMP4::sistema(archivo.error()));
  const auto estado = archivo->estado();
  if (!estado) return std::unexpected(ErrorEdicionMP4::sistema(estado.error()));
  const auto tamano = static_cast<std::uint64_t>(estado->tamano);
  auto lista = cajasArchivo(archivo->fd(), tamano);
  if (!lista) return std::unexpected(lista.error());
  return ArchivoCajas{std::move(*archivo), tamano, std::move(*lista)};
}

}  // namespace

std::expected<double, ErrorEdicionMP4> segundosVideo(const std::filesystem::path& ruta) {
  const auto abierto = abrirConCajas(ruta, O_RDONLY);
  if (!abierto) return std::unexpected(abierto.error());
  const int fd = abierto->archivo.fd();
  // Whole boxes only: a reader plays nothing of one the end of the file cuts, whose size may be anything.
  auto lista = abierto->lista;
  if (!lista.empty() && finCaja(lista.back()) > abierto->tamano) lista.pop_back();
  const Caja* moovCaja = primera(lista, "moov");
  if (!moovCaja) return 0.0;  // a reader finds nothing to play
  const auto moov = leerCaja(fd, *moovCaja, kMaxMoov);
  if (!moov) return std::unexpected(moov.error());
  const Caja raiz{"moov", 0, moovCaja->cabecera, moovCaja->tam};
  const auto video = pistaVideo(*moov, raiz);
  if (!video) return 0.0;
  const auto escala = static_cast<double>(video->medio.escala);
  if (!primera(lista, "moof")) return static_cast<double>(video->medio.duracion) / escala;
  auto pistas = pistasDe(*moov, raiz);
  if (auto leidos = leerFragmentos(fd, abierto->tamano, lista, pistas); !leidos) return std::unexpected(leidos.error());
  const auto it = pistas.find(video->id);
  return it == pistas.end() ? 0.0 : static_cast<double>(it->second.duracion()) / escala;
}

std::expected<void, ErrorEdicionMP4> aplanar(const std::filesystem::path& ruta, const std::optional<AjusteAudio>& audio,
                                             const AntesDePaso& antesDePaso) {
  const auto abierto = abrirConCajas(ruta, O_RDWR);
  if (!abierto) return std::unexpected(abierto.error());
  const int fd = abierto->archivo.fd();
  const auto& lista = abierto->lista;

  const Caja* moovCaja = primera(lista, "moov");
  if (!moovCaja) return std::unexpected(ErrorEdicionMP4::sinMoov());
  if (!primera(lista, "moof")) return {};
  // A header put behind a cut or unreadable box would lie inside it, out of every reader's reach, and the cut
  // that drops the old index would drop what follows it: such a file stays fragmented.
  if (!cubreArchivo(lista, abierto->tamano))
    return std::unexpected(formato("las cajas no llegan al final del archivo"));
  const auto moov = leerCaja(fd, *moovCaja, kMaxMoov);
  if (!moov) return std::unexpected(moov.error());
  const Caja raiz{"moov", 0, moovCaja->cabecera, moovCaja->tam};
  auto pistas = pistasDe(*moov, raiz);
  if (auto leidos = leerFragmentos(fd, abierto->tamano, lista, pistas); !leidos) return std::unexpected(leidos.error());
  auto nuevo = moovPlano(*moov, pistas);
  if (!nuevo) return std::unexpected(nuevo.error());
  if (audio) {
    nuevo = reescribirMoov(*nuevo, audio->recorteMuestras, audio->retrasoMuestras, audio->frecuencia);
    if (!nuevo) return std::unexpected(nuevo.error());
  }
  return escribirPlano(abierto->archivo, lista, *moovCaja, *nuevo, antesDePaso);
}

}  // namespace travia::EdicionMP4

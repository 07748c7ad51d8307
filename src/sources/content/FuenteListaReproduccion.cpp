/*
 * Plays a list of files, folders and addresses one track at a time through a single inner
 * multimedia source, passing on its sound and warnings. lista_ holds the expanded entries, orden_
 * a permutation of their positions, and indice_ a place in orden_, so shuffling never moves the
 * entries themselves. The controls and the end of a track move indice_ and then call cargarPista,
 * which writes the track into the inner source's settings and starts it. The callbacks are
 * connected by the factory after construction, and without them the list would not advance.
 */
#include "sources/content/FuenteListaReproduccion.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>

#include "foundation/Idioma.h"
#include "sources/CatalogoFuentes.h"
#include "sources/FuncionesCaptura.h"
#include "sources/content/AjusteCambiado.h"
#include "sources/content/CarpetasMedios.h"

namespace travia {

namespace fs = std::filesystem;

namespace {

bool esLocal(std::string_view entrada) {
  return entrada.find("://") == std::string_view::npos || entrada.starts_with("file://");
}

}  // namespace

FuenteListaReproduccion::FuenteListaReproduccion(std::string tipo, const DiccionarioAjustes& ajustes)
    : FuenteCapturaBase(std::move(tipo), ajustes) {
  // These are switched off in the inner source so that the list decides what follows a track in
  // alTerminarPista and what showing or hiding does in iniciar and detener.
  DiccionarioAjustes internos;
  internos["bucle"] = ValorAjuste::booleano(false);
  internos["reiniciar_al_activar"] = ValorAjuste::booleano(false);
  internos["limpiar_al_terminar"] = ValorAjuste::booleano(false);
  internos["cerrar_inactivo"] = ValorAjuste::booleano(false);
  interno_ = std::make_shared<FuenteMultimedia>(std::string(CatalogoFuentes::multimedia), internos);
  reconstruirLista();
}

std::shared_ptr<FuenteListaReproduccion> FuenteListaReproduccion::crear(std::string tipo,
                                                                        const DiccionarioAjustes& ajustes) {
  auto f = std::make_shared<FuenteListaReproduccion>(std::move(tipo), ajustes);
  // Inside the constructor weak_from_this would still be empty, and every callback would find no
  // owner and do nothing.
  f->conectar();
  return f;
}

void FuenteListaReproduccion::conectar() {
  // The list owns interno_, so callbacks holding the list strongly would form a cycle and neither
  // would be destroyed.
  const std::weak_ptr<FuenteCapturaBase> debil = weak_from_this();
  interno_->establecerAlAudio([debil](const BloqueAudio& b) {
    if (auto yo = debil.lock()) yo->emitirAudio(b);
  });
  // The track's warning is taken as the track writes it, so it follows a language switch too.
  interno_->establecerAlCambiarAviso(
      [debil, interno = std::weak_ptr<FuenteCapturaBase>(interno_)](const std::optional<std::string>&) {
        auto yo = debil.lock();
        auto pista = interno.lock();
        if (yo && pista) yo->establecerAviso(pista->redaccionAviso());
      });
  interno_->establecerAlTerminar([debil] {
    if (auto yo = debil.lock()) static_cast<FuenteListaReproduccion&>(*yo).alTerminarPista();
  });
}

// Keeps the order of the entries and any duplicates, with a folder replaced in place by its
// matching files. Addresses pass through untouched. A local path that is missing stays in the list
// as a track, since is_directory with an error code returns false instead of throwing.
std::vector<std::string> FuenteListaReproduccion::expandir(const std::vector<std::string>& entradas) {
  std::vector<std::string_view> extensiones(CatalogoFuentes::extensionesVideo.begin(),
                                            CatalogoFuentes::extensionesVideo.end());
  extensiones.insert(extensiones.end(), CatalogoFuentes::extensionesAudio.begin(),
                     CatalogoFuentes::extensionesAudio.end());
  std::vector<std::string> lista;
  for (const auto& entrada : entradas) {
    if (!esLocal(entrada)) {
      lista.push_back(entrada);
      continue;
    }
    const std::string ruta = rutaCaptura(entrada);
    std::error_code e;
    if (fs::is_directory(ruta, e)) {
      auto archivos = archivosDeCarpeta(ruta, extensiones);
      lista.insert(lista.end(), archivos.begin(), archivos.end());
    } else {
      lista.push_back(ruta);
    }
  }
  return lista;
}

// Shuffles only the positions in orden_. The generator is seeded once per thread, not once per
// shuffle.
void FuenteListaReproduccion::mezclar() {
  static thread_local std::mt19937_64 azar{std::random_device{}()};
  std::shuffle(orden_.begin(), orden_.end(), azar);
}

// Three entries give the order 0, 1, 2, which a shuffle might turn into 2, 0, 1; indice_ 0 then
// plays lista_[2]. The play position always returns to the start, because an old index could lie
// outside a shorter list.
void FuenteListaReproduccion::reconstruirLista() {
  const auto a = ajustes();
  lista_ = expandir(listaCaptura(a, "lista"));
  orden_.resize(lista_.size());
  std::iota(orden_.begin(), orden_.end(), std::size_t{0});
  if (boolCaptura(a, "mezclar", false)) mezclar();
  indice_ = 0;
}

std::string FuenteListaReproduccion::comportamiento() const {
  const std::string c = textoCaptura(ajustes(), "comportamiento", "detener_reiniciar");
  // An unknown text in the settings counts as "detener_reiniciar", so callers need to tell only
  // three values apart.
  return c == "pausar_reanudar" || c == "siempre" ? c : "detener_reiniciar";
}

std::optional<FuenteListaReproduccion::Pista> FuenteListaReproduccion::pistaActual() const {
  if (orden_.empty()) return std::nullopt;
  // The first member is the entry's position in the unshuffled list, not its place in the playing
  // order.
  return Pista{orden_[indice_], lista_[orden_[indice_]]};
}

void FuenteListaReproduccion::cargarPista() {
  if (orden_.empty()) {
    establecerAviso([] { return T("La lista de reproducción está vacía."); });
    return;
  }
  const std::string& ruta = lista_[orden_[indice_]];
  const bool local = esLocal(ruta);
  const auto propios = ajustes();
  // The inner source keeps its settings from track to track, so "archivo_local" is rewritten each
  // time along with the path or address it goes with.
  interno_->modificarAjustes([&](DiccionarioAjustes& d) {
    d["archivo_local"] = ValorAjuste::booleano(local);
    if (local) {
      d["archivo"] = ValorAjuste::texto(ruta);
    } else {
      d["entrada"] = ValorAjuste::texto(ruta);
    }
    const auto v = propios.find("velocidad");
    // Written even when the list has no speed of its own; otherwise the value given to an earlier
    // track would remain.
    d["velocidad"] = v != propios.end() ? v->second : ValorAjuste::numero(100);
  });
  // Clears a previous terminado, which estadoReproduccion would otherwise go on reporting over the
  // inner source's state.
  estado_.store(EstadoReproduccionCaptura::reproduciendo);
  interno_->iniciar();
}

void FuenteListaReproduccion::alTerminarPista() {
  // With three tracks, indices 0 and 1 move on and index 2 falls through to the end-of-list
  // handling. A repeated list is shuffled anew if "mezclar" is on, so the same track may come up
  // twice in a row across the boundary.
  if (indice_ + 1 < orden_.size()) {
    ++indice_;
    cargarPista();
    return;
  }
  const auto a = ajustes();
  if (boolCaptura(a, "repetir_lista", true)) {
    if (boolCaptura(a, "mezclar", false)) mezclar();
    indice_ = 0;
    cargarPista();
    return;
  }
  // The list keeps its own mark for the end because the inner source, stopped on the next line,
  // can't tell the end of the list from an ordinary stop.
  estado_.store(EstadoReproduccionCaptura::terminado);
  interno_->detenerReproduccion();
}

void FuenteListaReproduccion::iniciar() {
  // Read before the base class's iniciar, which may change it.
  const bool yaActiva = activa();
  FuenteCapturaBase::iniciar();
  if (comportamiento() != "detener_reiniciar") {
    // A first showing with nothing playing loads the current track; otherwise the inner source
    // carries on with the track it has.
    if (interno_->estadoReproduccion() == EstadoReproduccionCaptura::detenido && !yaActiva) {
      cargarPista();
    } else {
      interno_->iniciar();
    }
    return;
  }
  // Building the list again also picks up files added to or removed from its folders, and playback
  // begins at the first place in the order.
  reconstruirLista();
  cargarPista();
}

void FuenteListaReproduccion::detener() {
  FuenteCapturaBase::detener();
  const std::string c = comportamiento();
  if (c == "siempre") return;
  if (c == "pausar_reanudar") {
    interno_->detener();
    return;
  }
  interno_->detenerReproduccion();
  interno_->detener();
}

void FuenteListaReproduccion::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  const auto actuales = ajustes();
  if (ajusteCambiado(actuales, anteriores, "lista") || ajusteCambiado(actuales, anteriores, "mezclar")) {
    reconstruirLista();
    // A changed list starts over from its first track, but only while the source is active;
    // otherwise loading is left to a later start or command.
    if (activa()) cargarPista();
    return;
  }
  if (ajusteCambiado(actuales, anteriores, "velocidad")) {
    interno_->modificarAjustes([&](DiccionarioAjustes& d) {
      const auto v = actuales.find("velocidad");
      if (v != actuales.end()) {
        d["velocidad"] = v->second;
      } else {
        d.erase("velocidad");
      }
    });
  }
}

EstadoReproduccionCaptura FuenteListaReproduccion::estadoReproduccion() const {
  if (lista_.empty()) return EstadoReproduccionCaptura::detenido;
  // Checked before asking the inner source, whose own state says nothing about the list having run
  // out.
  if (estado_.load() == EstadoReproduccionCaptura::terminado) return EstadoReproduccionCaptura::terminado;
  return interno_->estadoReproduccion();
}

void FuenteListaReproduccion::reiniciarReproduccion() {
  indice_ = 0;
  cargarPista();
}

void FuenteListaReproduccion::detenerReproduccion() {
  interno_->detenerReproduccion();
  indice_ = 0;
}

void FuenteListaReproduccion::siguiente() {
  if (orden_.empty()) return;
  // Wraps round regardless of "repetir_lista", which counts only when a track ends by itself: in a
  // list of four, index 3 goes to 0.
  indice_ = indice_ + 1 < orden_.size() ? indice_ + 1 : 0;
  cargarPista();
}

void FuenteListaReproduccion::anterior() {
  if (orden_.empty()) return;
  // The index is unsigned, so the first place is handled apart: subtracting 1 from 0 would give a
  // huge index instead of the last track.
  indice_ = indice_ == 0 ? orden_.size() - 1 : indice_ - 1;
  cargarPista();
}

}  // namespace travia

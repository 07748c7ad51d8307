/*
 * Reads one environment variable, cuts it into pieces and drives the engine through its ordinary
 * operations. The checks go in order: any pieces at all, the settings word, the piece count, then
 * whether the engine returned an id for the new source. A value that fails an early check leaves
 * the engine untouched.
 */
#include "engine/selftest/AbrirVista.h"

#include <string>
#include <vector>

#include "audio/filters/CatalogoFiltrosAudio.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "engine/MotorTravia.h"
#include "platform/env/Entorno.h"

namespace travia {

namespace {

std::vector<std::string> piezas(const std::string& texto) {
  std::vector<std::string> salida;
  std::size_t inicio = 0;
  // The start may equal the size: substr there gives an empty piece, which is dropped, so "a:"
  // yields just "a" and "" yields nothing.
  while (inicio <= texto.size()) {
    const auto fin = texto.find(':', inicio);
    const auto pieza = texto.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio);
    if (!pieza.empty()) salida.push_back(pieza);
    if (fin == std::string::npos) break;
    inicio = fin + 1;
  }
  return salida;
}

DefinicionFiltro filtroNuevo(std::string_view tipo, std::string_view nombre) {
  return DefinicionFiltro{
      .id = Uuid::nuevo(), .tipo = std::string(tipo), .nombre = std::string(nombre), .activo = true, .ajustes = {}};
}

}  // namespace

void abrirVista(MotorTravia& motor) {
  const auto valor = plataforma::Entorno::leer("TRAVIA_ABRIR_VISTA");
  if (!valor) return;
  const auto partes = piezas(*valor);
  if (partes.empty()) return;
  // Tested before the count, so pieces after this word are ignored.
  if (partes[0] == "ajustes") {
    motor.establecerMostrarAjustes(true);
    return;
  }
  if (partes.size() != 2) return;
  const auto fuente = motor.agregarFuente(partes[1], std::nullopt, std::nullopt, Orientacion::horizontal);
  if (!fuente) return;
  if (partes[0] != "filtros") {
    motor.establecerPropiedadesDe(fuente);
    return;
  }
  motor.actualizarFuente(*fuente, [](DefinicionFuente& f) {
    // Video goes in before audio; an empty catalogue is skipped, since front() needs an element.
    if (const auto& video = CatalogoFiltrosVideo::tipos(); !video.empty()) {
      f.filtros.push_back(filtroNuevo(video.front().tipoID, video.front().nombreTipo));
    }
    if (const auto audio = CatalogoFiltrosAudio::tipos(); !audio.empty()) {
      f.filtros.push_back(filtroNuevo(audio.front()->tipoID, audio.front()->nombreTipo));
    }
  });
  motor.establecerFiltrosDe(fuente);
}

}  // namespace travia

#include "app/ConsolaSinVentana.h"

#include <cstdio>
#include <ctime>
#include <string>

#include <fmt/chrono.h>
#include <fmt/core.h>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Idioma.h"

namespace travia {

ConsolaSinVentana::ConsolaSinVentana(MotorTravia& motor, ControlVivo& control) {
  if (motor.aviso()) linea(T("aviso: {0}", *motor.aviso()));
  avisos_ = motor.avisosMostrados().conectar([](const std::string& texto) { linea(T("aviso: {0}", texto)); });
  // A loss that stops is said as a destination's return is: the operator reading the log knows it is over.
  terminados_ = motor.avisosTerminados().conectar([](const std::string& texto) { linea(texto); });
  fuentes_ = motor.avisosFuentes().conectar([&motor](const Uuid& id, const std::string& texto) {
    const auto definicion = motor.coleccion().fuente(id);
    linea(T("fuente «{0}»: {1}", definicion ? definicion->nombre : id.texto(), texto));
  });
  destinos_ = control.cambiosDestino().conectar(
      [](const std::string& destino, const std::string& estado) { linea(T("destino {0}: {1}", destino, estado)); });
}

void ConsolaSinVentana::linea(std::string_view texto) {
  const auto hora = fmt::format("{:%H:%M:%S}", fmt::localtime(std::time(nullptr)));
  std::string salida;
  std::size_t desde = 0;
  for (;;) {
    const auto fin = texto.find('\n', desde);
    salida += fmt::format("{} {}\n", hora, texto.substr(desde, fin - desde));
    if (fin == std::string_view::npos) break;
    desde = fin + 1;
  }
  // One write, so lines from two threads never interleave.
  std::fputs(salida.c_str(), stderr);
}

}  // namespace travia

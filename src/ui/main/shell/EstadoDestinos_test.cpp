#include "ui/main/shell/EstadoDestinos.h"

#include <gtest/gtest.h>

#include "streaming/rtmp/ClienteRTMP.h"
#include "ui/kit/Paleta.h"

namespace travia {
namespace {

// What one destination's entry shows: a server that has stopped acknowledging turns a green "kbps" entry
// orange with how long it has been silent, before and whether or not its connection breaks.
TEST(EstadoDestinos, ColorYTextoDeCadaEstado) {
  struct Caso {
    EstadoClienteRTMP estado;
    double segundosSinAcuse;
    QColor color;
    QString valor;
  };
  const Caso casos[] = {
      {EstadoClienteRTMP::transmitiendo(), 0, Paleta::verde(), "2500 kbps"},
      {EstadoClienteRTMP::transmitiendo(), 4.9, Paleta::verde(), "2500 kbps"},
      {EstadoClienteRTMP::transmitiendo(), 7.6, Paleta::naranja(), "Sin respuesta del servidor desde hace 7 s"},
      {EstadoClienteRTMP::reconectando(1, 20), 7.6, Paleta::naranja(), "Reconectando (intento 1 de 20)…"},
      {EstadoClienteRTMP::error("El servidor cerró la conexión"), 0, Paleta::rojo(), "El servidor cerró la conexión"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.valor.toStdString());
    EstadisticasClienteRTMP e;
    e.estado = caso.estado;
    e.kbps = 2500;
    e.segundosSinAcuse = caso.segundosSinAcuse;
    EXPECT_EQ(EstadoDestinos::colorDe(e), caso.color);
    EXPECT_EQ(EstadoDestinos::valorDe(e), caso.valor);
  }
}

}  // namespace
}  // namespace travia

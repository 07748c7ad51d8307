/*
 * Turns what the camera backend reports into rows for the settings lists. The functions that take
 * an id resolve it through dispositivoVideo and hand the result, possibly nothing, to preajustes,
 * resoluciones or ritmos. Those three work from their arguments alone and reduce a device's
 * formats to distinct presets, sizes and rates.
 */
#include "sources/camera/ListasCamara.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "platform/camera/BackendCamara.h"
#include "sources/FuncionesCaptura.h"
#include "sources/camera/EleccionFormatoCamara.h"

namespace travia::ListasCamara {

namespace {

constexpr std::array<double, 12> kRitmosCandidatos{5, 10, 15, 20, 24, 25, 29.97, 30, 50, 59.94, 60, 120};

std::string textoTamano(int ancho, int alto) { return std::to_string(ancho) + "x" + std::to_string(alto); }

}  // namespace

std::vector<plataforma::DispositivoCamara> dispositivosVideo() {
  return plataforma::BackendCamara::actual()->dispositivos();
}

std::optional<plataforma::DispositivoCamara> dispositivoVideo(std::string_view uid) {
  auto lista = dispositivosVideo();
  if (lista.empty()) return std::nullopt;
  if (!uid.empty()) {
    // An id that matches no device falls through to the first one, so lists for an unplugged
    // camera still have content.
    for (auto& d : lista)
      if (d.id == uid) return std::move(d);
  }
  return std::move(lista.front());
}

std::vector<OpcionAjusteCaptura> camaras() {
  std::vector<OpcionAjusteCaptura> opciones;
  for (auto& d : dispositivosVideo()) opciones.emplace_back(std::move(d.id), std::move(d.nombre));
  return opciones;
}

std::vector<OpcionAjusteCaptura> preajustesCamara(std::string_view uid) { return preajustes(dispositivoVideo(uid)); }
std::vector<OpcionAjusteCaptura> resolucionesCamara(std::string_view uid) {
  return resoluciones(dispositivoVideo(uid));
}
std::vector<OpcionAjusteCaptura> fpsCamara(std::string_view uid, std::string_view resolucion) {
  return ritmos(dispositivoVideo(uid), resolucion);
}

std::vector<OpcionAjusteCaptura> preajustes(const std::optional<plataforma::DispositivoCamara>& d) {
  std::vector<OpcionAjusteCaptura> opciones;
  // Without a device no preset can be ruled out, so the whole table is offered, whereas sizes and
  // rates come back empty.
  for (const auto& p : EleccionFormatoCamara::preajustesSesion())
    if (!d || EleccionFormatoCamara::admite(*d, p)) opciones.emplace_back(p.id, p.nombre);
  return opciones;
}

std::vector<OpcionAjusteCaptura> resoluciones(const std::optional<plataforma::DispositivoCamara>& d) {
  if (!d) return {};
  struct Visto {
    std::string texto;
    std::int64_t pixeles;
  };
  std::vector<Visto> vistos;
  for (const auto& f : d->formatos) {
    auto texto = textoTamano(f.ancho, f.alto);
    // Equality is by text, not by area: 1280x720 and 720x1280 both hold 921600 pixels, yet each
    // keeps its row.
    if (std::ranges::any_of(vistos, [&](const Visto& v) { return v.texto == texto; })) continue;
    vistos.push_back({std::move(texto), static_cast<std::int64_t>(f.ancho) * f.alto});
  }
  std::ranges::stable_sort(vistos, std::greater<>{}, &Visto::pixeles);
  std::vector<OpcionAjusteCaptura> opciones;
  for (auto& v : vistos) opciones.emplace_back(v.texto, v.texto);
  return opciones;
}

std::vector<OpcionAjusteCaptura> ritmos(const std::optional<plataforma::DispositivoCamara>& d,
                                        std::string_view resolucion) {
  if (!d) return {};
  const auto tamano = tamanoDesdeTextoCaptura(resolucion);
  // The set both drops rates that several ranges share and puts the highest first.
  std::set<double, std::greater<>> ritmos;
  for (const auto& f : d->formatos) {
    if (tamano && (f.ancho != static_cast<int>(tamano->ancho) || f.alto != static_cast<int>(tamano->alto))) continue;
    for (const auto& r : f.rangos) {
      // The 0.01 slack lets a fixed range of 29.970029 accept the candidate 29.97, which lies just
      // below it.
      for (const double c : kRitmosCandidatos)
        if (c >= r.minimo - 0.01 && c <= r.maximo + 0.01) ritmos.insert(c);
      // Rounding to two decimals makes 29.970029 become 29.97, so it merges with the candidate
      // instead of adding a second row. A top outside the table, such as 7.5, gets its own row.
      ritmos.insert(std::round(r.maximo * 100) / 100);
    }
  }
  std::vector<OpcionAjusteCaptura> opciones;
  for (const double r : ritmos) {
    const auto etiqueta = r == std::round(r) ? fmt::format("{:.0f}", r) : fmt::format("{:.2f}", r);
    opciones.emplace_back(ValorAjuste::numero(r), etiqueta);
  }
  return opciones;
}

}  // namespace travia::ListasCamara

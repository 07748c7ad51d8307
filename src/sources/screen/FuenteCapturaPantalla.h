#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Enumeracion.h"
#include "platform/queues/ColaSerie.h"
#include "platform/screen/FlujoPantalla.h"
#include "sources/AccionesFuente.h"
#include "sources/FuenteCapturaBase.h"
#include "sources/screen/AudioCapturaPantalla.h"
#include "sources/screen/ListasCapturaPantalla.h"

namespace travia {

// What a screen capture captures; the raw values are stored in "tipo".
enum class ModoCapturaPantalla { pantalla, ventana, aplicacion, audioAplicacion, audioSistema };

template <>
struct TablaEnumeracion<ModoCapturaPantalla> {
  static constexpr std::string_view nombre = "ModoCapturaPantalla";
  static constexpr std::array casos{
      std::pair{ModoCapturaPantalla::pantalla, std::string_view{"pantalla"}},
      std::pair{ModoCapturaPantalla::ventana, std::string_view{"ventana"}},
      std::pair{ModoCapturaPantalla::aplicacion, std::string_view{"aplicacion"}},
      std::pair{ModoCapturaPantalla::audioAplicacion, std::string_view{"audioAplicacion"}},
      std::pair{ModoCapturaPantalla::audioSistema, std::string_view{"audioSistema"}},
  };
};

inline bool soloAudio(ModoCapturaPantalla m) {
  return m == ModoCapturaPantalla::audioAplicacion || m == ModoCapturaPantalla::audioSistema;
}

// A monitor, one window (even covered), the windows of one program, or (in
// the audio modes) no picture, captured from the X server.
//
// Starting and stopping follow a generation count: every start and stop adds
// one, and a start's asynchronous set-up takes effect only while the count
// still holds its value. Frames of any stream but the recorded one are
// dropped, and nothing is published after detener() returns. A stream that
// ends by itself shows its warning and is started once more 2.0 s later.
// Thread: iniciar/detener/reiniciarCaptura/settings from the main thread;
// the set-up on the source's own queue; frames on the stream's thread.
class FuenteCapturaPantalla : public FuenteCapturaBase, public FuenteReiniciable {
 public:
  FuenteCapturaPantalla(std::string tipo, std::optional<ModoCapturaPantalla> modoFijo,
                        const DiccionarioAjustes& ajustes);
  ~FuenteCapturaPantalla() override;

  ModoCapturaPantalla modo() const;
  bool tieneVideo() const override { return !soloAudio(modo()); }
  bool tieneAudio() const override;

  void iniciar() override;
  void detener() override;
  void reiniciarCaptura() override;

  struct Recortes {
    double izquierda = 0, arriba = 0, derecha = 0, abajo = 0;
  };
  Recortes recortes() const;

  // What a start builds from the settings and the shareable content.
  struct Preparacion {
    plataforma::FiltroContenido filtro;
    plataforma::ConfiguracionCaptura configuracion;
    std::optional<AudioCapturaPantalla::Eleccion> audio;  // when sound is captured too
  };
  std::expected<Preparacion, FalloCapturaPantalla> prepararFiltro(const plataforma::ContenidoCompartible& contenido);
  std::expected<plataforma::VentanaCompartible, FalloCapturaPantalla> buscarVentana(
      const plataforma::ContenidoCompartible& contenido) const;

  // Counters for tests and diagnostics.
  std::uint64_t fotogramas() const { return fotogramas_.load(); }
  std::uint64_t generacion() const { return generacion_.load(); }
  bool tieneFlujo() const;
  // Application streams whose sound is being recorded now.
  std::size_t entradasAudio() const;

  // Seconds before a stream that ended by itself is started again.
  static constexpr double kEsperaRecuperacion = 2.0;
  static constexpr double kIntervaloAjuste = 0.5;

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  void arrancar();
  void parar();
  void alFotograma(const std::shared_ptr<plataforma::FlujoPantalla>& flujo, std::uint64_t g,
                   const plataforma::FotogramaPantalla& f);
  void alDetenerse(const std::shared_ptr<plataforma::FlujoPantalla>& flujo, plataforma::ErrorPantalla error);
  void ajustarTamano(double ancho, double alto, const std::shared_ptr<plataforma::FlujoPantalla>& flujo);

  const std::optional<ModoCapturaPantalla> modoFijo_;
  plataforma::ColaSerie cola_{"quelmara.captura.pantalla"};
  std::atomic<std::uint64_t> generacion_{0};
  std::atomic<std::uint64_t> fotogramas_{0};
  std::atomic<bool> cambiandoSinReiniciar_{false};

  // Guards the recorded stream and its configuration; never held while a
  // stream is stopped or a frame is published.
  mutable std::mutex mutex_;
  std::mutex mutexEntrega_;
  std::shared_ptr<plataforma::FlujoPantalla> flujo_;
  std::unique_ptr<AudioCapturaPantalla> audio_;
  std::optional<plataforma::ConfiguracionCaptura> configuracionActual_;
  Tamano tamanoConfigurado_;
  // Far in the past, so the first re-fit is never held back.
  double ultimoAjusteTamano_ = -1e9;
  bool ajustePendiente_ = false;
};

}  // namespace travia

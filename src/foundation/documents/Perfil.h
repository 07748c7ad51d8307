#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/FormatoVideo.h"
#include "foundation/Idioma.h"
#include "foundation/Orientacion.h"
#include "foundation/documents/DestinoEmision.h"
#include "foundation/documents/EnumeracionesSalida.h"

namespace travia {

// Output (stream encoding) and recording settings.
struct AjustesSalida {
  std::int64_t bitrateVideoKbps = 6000;
  std::int64_t bitrateAudioKbps = 160;
  ControlTasaVivo controlTasa = ControlTasaVivo::cbr;
  double intervaloClaveSegundos = 2.0;
  PerfilVideoVivo perfil = PerfilVideoVivo::main;
  // Worked out afresh for each default record: the user's videos folder + "Quelmara Travia". Not created
  // here; whoever starts a recording creates it.
  std::string carpetaGrabacion = carpetaGrabacionPorDefecto();
  FormatoGrabacionVivo formatoGrabacion = FormatoGrabacionVivo::mp4Fragmentado;
  CalidadGrabacionVivo calidadGrabacion = CalidadGrabacionVivo::igualQueTransmision;
  bool grabarAlTransmitir = false;
  Orientacion lienzoGrabacion = Orientacion::horizontal;
  bool grabarAmbosLienzos = false;

  static std::string carpetaGrabacionPorDefecto();

  friend bool operator==(const AjustesSalida&, const AjustesSalida&) = default;
};

// The formats of the two canvases.
struct AjustesVideo {
  FormatoVideo horizontal = FormatoVideo::horizontal;
  FormatoVideo vertical = FormatoVideo::vertical;
  bool verticalActivo = true;

  friend bool operator==(const AjustesVideo&, const AjustesVideo&) = default;
};

// The global audio channels and the monitoring device.
struct AjustesAudio {
  std::string escritorio{};                     // empty: none; "sistema": all system audio
  std::string microfono = "predeterminado";   // empty: none; "predeterminado": the default input
  std::string dispositivoMonitoreo{};           // empty: the default output
  double volumenEscritorioDB = 0.0;
  bool escritorioSilenciado = false;
  double volumenMicrofonoDB = 0.0;
  bool microfonoSilenciado = false;

  friend bool operator==(const AjustesAudio&, const AjustesAudio&) = default;
};

struct AjustesGenerales {
  bool confirmarAlIniciar = true;
  bool confirmarAlDetener = true;
  bool modoEstudio = false;
  std::int64_t duracionTransicionMs = 300;
  std::string transicion = "fade_transition";
  bool mostrarVertical = true;
  IdiomaApp idioma = IdiomaApp::automatico;

  friend bool operator==(const AjustesGenerales&, const AjustesGenerales&) = default;
};

// The operator's own settings, saved as "perfil.json" in the data folder. Stream keys are never part of it.
// Thread: plain value; cargar/guardar block the caller on file I/O (main thread).
struct Perfil {
  std::vector<DestinoEmision> destinos{};
  AjustesSalida salida;
  AjustesVideo video;
  AjustesAudio audio;
  AjustesGenerales general;

  // The data folder: TRAVIA_DATOS (relative to the working directory), else the XDG data folder +
  // "Quelmara Travia". Every call creates it with its missing parents; a failure to create is ignored.
  static std::filesystem::path carpeta();

  // The profile in "perfil.json": read strictly, else the file's members laid over the defaults, else the
  // defaults. Never fails and never writes.
  static Perfil cargar();

  // Writes "perfil.json" atomically (pretty-printed, members sorted). A failure leaves the old file and is
  // ignored, like the profile's designers meant; the result says whether it was written.
  bool guardar() const;

  friend bool operator==(const Perfil&, const Perfil&) = default;

 private:
  // Objects merge member by member at every depth; anything else in the overlay replaces the base's value.
  static nlohmann::json mezclar(const nlohmann::json& base, const nlohmann::json& encima);
};

void to_json(nlohmann::json& j, const AjustesSalida& a);
void from_json(const nlohmann::json& j, AjustesSalida& a);
void to_json(nlohmann::json& j, const AjustesVideo& a);
void from_json(const nlohmann::json& j, AjustesVideo& a);
void to_json(nlohmann::json& j, const AjustesAudio& a);
void from_json(const nlohmann::json& j, AjustesAudio& a);
void to_json(nlohmann::json& j, const AjustesGenerales& a);
void from_json(const nlohmann::json& j, AjustesGenerales& a);
void to_json(nlohmann::json& j, const Perfil& p);
void from_json(const nlohmann::json& j, Perfil& p);

}  // namespace travia

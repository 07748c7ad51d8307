#include "foundation/documents/Perfil.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "foundation/FormatosOfrecidos.h"
#include "foundation/Idioma.h"
#include "foundation/LecturaJSON.h"
#include "foundation/documents/ArchivoDocumento.h"
#include "platform/env/Entorno.h"
#include "platform/files/Archivos.h"

namespace travia {

namespace {

constexpr const char* kArchivoPerfil = "perfil.json";

// A hand-edited or damaged file may ask a canvas for 100000 frames a second or a size no machine can
// render; the settings window offers neither. The rate is held at the highest the window offers, and a
// size larger than the window's largest for that canvas is scaled down, keeping its shape, until it fits
// (a vertical canvas saved at 1920 × 1080 becomes 1440 × 810). A size with a side below 1 pixel or a rate
// below 1 frame a second has no shape or pace to keep: it becomes that canvas's default. Smaller canvases
// and slower rates than the window lists cost nothing and stay (tools and tests use them). Returns what
// was changed, one "field old → new" each.
std::vector<std::string> acotarVideo(AjustesVideo& video) {
  std::vector<std::string> cambios;
  auto poner = [&](std::int64_t& valor, std::int64_t nuevo, const std::string& campo) {
    if (nuevo == valor) return;
    cambios.push_back(fmt::format("video.{} {} → {}", campo, valor, nuevo));
    valor = nuevo;
  };
  const auto fps = fpsOfrecidos();
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    FormatoVideo& f = o == Orientacion::horizontal ? video.horizontal : video.vertical;
    const FormatoVideo& defecto = o == Orientacion::horizontal ? FormatoVideo::horizontal : FormatoVideo::vertical;
    const std::string nombre = o == Orientacion::horizontal ? "horizontal" : "vertical";
    std::int64_t anchoMayor = 1, altoMayor = 1;
    for (const auto& [w, h] : tamanosOfrecidos(o)) {
      anchoMayor = std::max(anchoMayor, w);
      altoMayor = std::max(altoMayor, h);
    }
    const bool usable = f.ancho >= 1 && f.alto >= 1;
    const auto ancho = usable ? f.ancho : defecto.ancho, alto = usable ? f.alto : defecto.alto;
    const double escala = std::min({1.0, static_cast<double>(anchoMayor) / static_cast<double>(ancho),
                                    static_cast<double>(altoMayor) / static_cast<double>(alto)});
    auto escalado = [&](std::int64_t lado, std::int64_t mayor) {
      if (escala >= 1.0) return lado;
      return std::clamp<std::int64_t>(std::llround(static_cast<double>(lado) * escala), 1, mayor);
    };
    poner(f.ancho, escalado(ancho, anchoMayor), nombre + ".ancho");
    poner(f.alto, escalado(alto, altoMayor), nombre + ".alto");
    poner(f.fps, f.fps < 1 ? defecto.fps : std::min(f.fps, *std::max_element(fps.begin(), fps.end())), nombre + ".fps");
  }
  return cambios;
}

// The same rule for the stream encoder's numbers: a rate above what the window offers costs the encoder
// and the servers more than they take (a bitrate of 1e18 kbps had every destination refuse the frames), so
// it is held at the window's highest; a rate of nothing or less has no pace to keep and becomes the
// default; lower rates than the window offers stay, as smaller canvases do.
std::vector<std::string> acotarSalida(AjustesSalida& salida) {
  std::vector<std::string> cambios;
  const AjustesSalida defecto;
  auto poner = [&](auto& valor, auto maximo, auto porDefecto, const char* campo) {
    using Tipo = std::remove_reference_t<decltype(valor)>;
    const Tipo nuevo = !(valor > 0) ? static_cast<Tipo>(porDefecto) : std::min(valor, static_cast<Tipo>(maximo));
    if (nuevo == valor) return;
    cambios.push_back(fmt::format("salida.{} {} → {}", campo, valor, nuevo));
    valor = nuevo;
  };
  const auto audio = bitratesAudioOfrecidos();
  poner(salida.bitrateVideoKbps, bitrateVideoOfrecido.maximo, defecto.bitrateVideoKbps, "bitrateVideoKbps");
  poner(salida.bitrateAudioKbps, *std::max_element(audio.begin(), audio.end()), defecto.bitrateAudioKbps,
        "bitrateAudioKbps");
  poner(salida.intervaloClaveSegundos, intervaloClaveOfrecido.maximo, defecto.intervaloClaveSegundos,
        "intervaloClaveSegundos");
  return cambios;
}

// One warning per settings page whose values were corrected, each listing them.
void avisarCorregidos(const std::vector<std::string>& cambios, std::string (*texto)(const std::string& lista)) {
  if (cambios.empty()) return;
  std::string lista;
  for (const auto& c : cambios) lista += (lista.empty() ? "" : ", ") + c;
  avisarSobreDocumento([lista, texto] { return texto(lista); });
}

Perfil acotado(Perfil perfil) {
  avisarCorregidos(acotarVideo(perfil.video), [](const std::string& lista) {
    return T("Se corrigieron en «{0}» valores que Ajustes > Video no ofrece: {1}", kArchivoPerfil, lista);
  });
  avisarCorregidos(acotarSalida(perfil.salida), [](const std::string& lista) {
    return T("Se corrigieron en «{0}» valores que Ajustes > Salida no ofrece: {1}", kArchivoPerfil, lista);
  });
  return perfil;
}

}  // namespace

std::string AjustesSalida::carpetaGrabacionPorDefecto() {
  return (plataforma::carpetaVideosUsuario() / "Quelmara Travia").string();
}

void to_json(nlohmann::json& j, const AjustesSalida& a) {
  j = nlohmann::json{{"bitrateVideoKbps", a.bitrateVideoKbps},
                     {"bitrateAudioKbps", a.bitrateAudioKbps},
                     {"controlTasa", a.controlTasa},
                     {"intervaloClaveSegundos", numeroFinitoParaJSON(a.intervaloClaveSegundos)},
                     {"perfil", a.perfil},
                     {"carpetaGrabacion", a.carpetaGrabacion},
                     {"formatoGrabacion", a.formatoGrabacion},
                     {"calidadGrabacion", a.calidadGrabacion},
                     {"grabarAlTransmitir", a.grabarAlTransmitir},
                     {"lienzoGrabacion", a.lienzoGrabacion},
                     {"grabarAmbosLienzos", a.grabarAmbosLienzos}};
}

void from_json(const nlohmann::json& j, AjustesSalida& a) {
  a.bitrateVideoKbps = enteroJSON(miembroJSON(j, "bitrateVideoKbps"));
  a.bitrateAudioKbps = enteroJSON(miembroJSON(j, "bitrateAudioKbps"));
  a.controlTasa = miembroJSON(j, "controlTasa").get<ControlTasaVivo>();
  a.intervaloClaveSegundos = numeroJSON(miembroJSON(j, "intervaloClaveSegundos"));
  a.perfil = miembroJSON(j, "perfil").get<PerfilVideoVivo>();
  a.carpetaGrabacion = textoJSON(miembroJSON(j, "carpetaGrabacion"));
  a.formatoGrabacion = miembroJSON(j, "formatoGrabacion").get<FormatoGrabacionVivo>();
  a.calidadGrabacion = miembroJSON(j, "calidadGrabacion").get<CalidadGrabacionVivo>();
  a.grabarAlTransmitir = boolJSON(miembroJSON(j, "grabarAlTransmitir"));
  a.lienzoGrabacion = miembroJSON(j, "lienzoGrabacion").get<Orientacion>();
  a.grabarAmbosLienzos = boolJSON(miembroJSON(j, "grabarAmbosLienzos"));
}

void to_json(nlohmann::json& j, const AjustesVideo& a) {
  j = nlohmann::json{{"horizontal", a.horizontal}, {"vertical", a.vertical}, {"verticalActivo", a.verticalActivo}};
}

void from_json(const nlohmann::json& j, AjustesVideo& a) {
  a.horizontal = miembroJSON(j, "horizontal").get<FormatoVideo>();
  a.vertical = miembroJSON(j, "vertical").get<FormatoVideo>();
  a.verticalActivo = boolJSON(miembroJSON(j, "verticalActivo"));
}

void to_json(nlohmann::json& j, const AjustesAudio& a) {
  j = nlohmann::json{{"escritorio", a.escritorio},
                     {"microfono", a.microfono},
                     {"dispositivoMonitoreo", a.dispositivoMonitoreo},
                     {"volumenEscritorioDB", numeroFinitoParaJSON(a.volumenEscritorioDB)},
                     {"escritorioSilenciado", a.escritorioSilenciado},
                     {"volumenMicrofonoDB", numeroFinitoParaJSON(a.volumenMicrofonoDB)},
                     {"microfonoSilenciado", a.microfonoSilenciado}};
}

void from_json(const nlohmann::json& j, AjustesAudio& a) {
  a.escritorio = textoJSON(miembroJSON(j, "escritorio"));
  a.microfono = textoJSON(miembroJSON(j, "microfono"));
  a.dispositivoMonitoreo = textoJSON(miembroJSON(j, "dispositivoMonitoreo"));
  a.volumenEscritorioDB = numeroJSON(miembroJSON(j, "volumenEscritorioDB"));
  a.escritorioSilenciado = boolJSON(miembroJSON(j, "escritorioSilenciado"));
  a.volumenMicrofonoDB = numeroJSON(miembroJSON(j, "volumenMicrofonoDB"));
  a.microfonoSilenciado = boolJSON(miembroJSON(j, "microfonoSilenciado"));
}

void to_json(nlohmann::json& j, const AjustesGenerales& a) {
  j = nlohmann::json{{"confirmarAlIniciar", a.confirmarAlIniciar},
                     {"confirmarAlDetener", a.confirmarAlDetener},
                     {"modoEstudio", a.modoEstudio},
                     {"duracionTransicionMs", a.duracionTransicionMs},
                     {"transicion", a.transicion},
                     {"mostrarVertical", a.mostrarVertical},
                     {"idioma", a.idioma}};
}

void from_json(const nlohmann::json& j, AjustesGenerales& a) {
  a.confirmarAlIniciar = boolJSON(miembroJSON(j, "confirmarAlIniciar"));
  a.confirmarAlDetener = boolJSON(miembroJSON(j, "confirmarAlDetener"));
  a.modoEstudio = boolJSON(miembroJSON(j, "modoEstudio"));
  a.duracionTransicionMs = enteroJSON(miembroJSON(j, "duracionTransicionMs"));
  a.transicion = textoJSON(miembroJSON(j, "transicion"));
  a.mostrarVertical = boolJSON(miembroJSON(j, "mostrarVertical"));
  a.idioma = miembroJSON(j, "idioma").get<IdiomaApp>();
}

void to_json(nlohmann::json& j, const Perfil& p) {
  j = nlohmann::json{{"destinos", p.destinos},
                     {"salida", p.salida},
                     {"video", p.video},
                     {"audio", p.audio},
                     {"general", p.general}};
}

void from_json(const nlohmann::json& j, Perfil& p) {
  const auto& destinos = miembroJSON(j, "destinos");
  if (!destinos.is_array()) throw ErrorJSON("Expected to decode an array but found another value instead.");
  p.destinos.clear();
  for (const auto& d : destinos) p.destinos.push_back(d.get<DestinoEmision>());
  p.salida = miembroJSON(j, "salida").get<AjustesSalida>();
  p.video = miembroJSON(j, "video").get<AjustesVideo>();
  p.audio = miembroJSON(j, "audio").get<AjustesAudio>();
  p.general = miembroJSON(j, "general").get<AjustesGenerales>();
}

std::filesystem::path Perfil::carpeta() {
  std::filesystem::path c;
  if (const auto datos = plataforma::Entorno::leer("TRAVIA_DATOS")) {
    std::error_code ec;
    c = std::filesystem::absolute(*datos, ec);
    if (ec) c = *datos;
  } else {
    c = plataforma::carpetaDatosUsuario() / "Quelmara Travia";
  }
  (void)plataforma::crearCarpetas(c);  // a failure shows up as a failed read or write in it
  return c;
}

nlohmann::json Perfil::mezclar(const nlohmann::json& base, const nlohmann::json& encima) {
  nlohmann::json resultado = base;
  for (const auto& [nombre, valor] : encima.items()) {
    auto it = resultado.find(nombre);
    if (it != resultado.end() && it->is_object() && valor.is_object())
      *it = mezclar(*it, valor);
    else
      resultado[nombre] = valor;
  }
  return resultado;
}

Perfil Perfil::cargar() {
  const auto archivo = carpeta() / kArchivoPerfil;
  const auto bytes = leerDocumento(archivo);
  if (!bytes) return Perfil{};
  const auto arbol = analizarDocumento(*bytes);
  if (!arbol.is_discarded()) {
    if (auto estricto = decodificarJSON<Perfil>(arbol)) return acotado(std::move(*estricto));
  }
  if (arbol.is_object()) {
    try {
      // Only gaps are repaired: a present member of the wrong type or an unknown raw value still fails.
      const auto reparado = mezclar(nlohmann::json(Perfil{}), arbol);
      if (auto perfil = decodificarJSON<Perfil>(reparado)) return acotado(std::move(*perfil));
    } catch (const std::exception&) {
    }
  }
  marcarDocumentoIlegible(archivo);
  return Perfil{};
}

bool Perfil::guardar() const {
  std::string texto;
  try {
    texto = textoDocumento(nlohmann::json(*this));
  } catch (const std::exception&) {
    return false;  // a value JSON cannot hold (a non-finite number, text that is no UTF-8): nothing is written
  }
  return escribirDocumento(carpeta() / kArchivoPerfil, texto);
}

}  // namespace travia

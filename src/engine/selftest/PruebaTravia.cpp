#include "engine/selftest/PruebaTravia.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <thread>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "foundation/Marca.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "platform/clock/RelojHost.h"
#include "platform/env/Entorno.h"
#include "platform/files/Archivos.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {

namespace {

using plataforma::ColaPrincipal;
using plataforma::Entorno;

std::vector<std::string>& registro() {
  static std::vector<std::string> lineas;
  return lineas;
}

const char* siNo(bool valor) { return valor ? "true" : "false"; }

bool& informeFallido() {
  static bool fallido = false;
  return fallido;
}

}  // namespace

// What the later steps share.
struct PruebaTravia::Estado {
  std::shared_ptr<MotorTravia> motor;
  std::shared_ptr<ControlVivo> control;
  std::function<void()> salir;
  NumeroVentana ventana;
  double segundos = 12;
  std::vector<DestinoEmision> destinos;
  std::uint64_t finGrabacionNs = 0;  // when the recording was stopped
  std::uint64_t cpuInicioNs = 0;
  std::uint64_t relojInicioNs = 0;
  Conexion avisos;
  Conexion finesAvisos;
};

bool PruebaTravia::activa() { return Entorno::leer("TRAVIA_PRUEBA").has_value(); }

std::filesystem::path PruebaTravia::salida() {
  if (auto carpeta = Entorno::leer("TRAVIA_PRUEBA_SALIDA")) return std::filesystem::absolute(*carpeta);
  return std::filesystem::temp_directory_path();
}

double PruebaTravia::segundosEnAire() {
  const std::string texto = Entorno::leer("TRAVIA_SEGUNDOS").value_or("12");
  double valor = 0;
  const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (error != std::errc{} || fin != texto.data() + texto.size() || !std::isfinite(valor)) return 12;
  return valor;
}

const std::vector<std::string>& PruebaTravia::lineas() { return registro(); }

int PruebaTravia::codigoSalida() { return informeFallido() ? 1 : 0; }

void PruebaTravia::log(const std::string& texto) {
  std::fputs(texto.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  registro().push_back(texto);
}

std::optional<Uuid> PruebaTravia::agregarFuente(MotorTravia& motor, const std::string& tipo, const std::string& nombre,
                                                std::optional<Uuid> existente, Orientacion lienzo,
                                                const DiccionarioAjustes& ajustes) {
  // The settings go in with the source, so it starts showing its file rather than asking for one.
  return motor.agregarFuente(tipo, nombre.empty() ? std::nullopt : std::optional<std::string>(nombre), existente,
                             lienzo, ajustes);
}

void PruebaTravia::colocarPrimero(MotorTravia& motor, Orientacion lienzo, double x, double y,
                                  std::optional<double> escala) {
  const auto elementos = motor.elementos(lienzo);
  if (elementos.empty()) return;
  // The topmost element, the one just placed.
  motor.actualizarElemento(elementos.front().id, [&](DefinicionElemento& e) {
    e.posicion = {x, y};
    if (escala) e.escala = {*escala, *escala};
  });
}

void PruebaTravia::ejecutar(const std::shared_ptr<MotorTravia>& motor, const std::shared_ptr<ControlVivo>& control,
                            std::function<void()> salir, NumeroVentana ventana) {
  auto estado = std::make_shared<Estado>();
  estado->motor = motor;
  estado->control = control;
  // Whoever asked for the self-test reads its recordings; a file browser opening on each would be in the way.
  control->noRevelarGrabaciones();
  estado->salir = std::move(salir);
  estado->ventana = std::move(ventana);
  const std::string video = Entorno::leer("TRAVIA_VIDEO").value_or("");
  estado->segundos = segundosEnAire();

  log(fmt::format("Prueba de Quelmara Travia {}", Marca::version()));
  motor->establecerColeccion(Coleccion::inicial());
  // Seven edits, each saved and applied like any of the operator's.
  motor->modificarPerfil([](Perfil& p) { p.audio.escritorio = "sistema"; });
  motor->modificarPerfil([](Perfil& p) { p.audio.microfono = ""; });
  motor->modificarPerfil([](Perfil& p) { p.general.confirmarAlIniciar = false; });
  motor->modificarPerfil([](Perfil& p) { p.general.confirmarAlDetener = false; });
  motor->modificarPerfil([](Perfil& p) { p.salida.carpetaGrabacion = (salida() / "grabaciones").string(); });
  motor->modificarPerfil([](Perfil& p) { p.salida.grabarAmbosLienzos = true; });
  motor->modificarPerfil([](Perfil& p) { p.salida.formatoGrabacion = FormatoGrabacionVivo::mp4; });
  motor->establecerLienzoEditado(Orientacion::horizontal);

  using V = ValorAjuste;
  const auto H = Orientacion::horizontal;
  agregarFuente(*motor, "fuente_color", "Fondo", std::nullopt, H,
                {{"color", V::color(0xFF0B1C3A)}, {"ancho", V::numero(1920)}, {"alto", V::numero(1080)}});
  if (!video.empty()) {
    agregarFuente(*motor, "fuente_multimedia", "Video", std::nullopt, H,
                  {{"archivo_local", V::booleano(true)}, {"archivo", V::texto(video)}, {"bucle", V::booleano(true)}});
  }
  for (const auto& logo : plataforma::candidatosRecurso("logo.png")) {
    if (!std::filesystem::is_regular_file(logo)) continue;
    if (agregarFuente(*motor, "imagen", "Logo", std::nullopt, H, {{"archivo", V::texto(logo.string())}})) {
      colocarPrimero(*motor, H, 1600, 40, 0.5);
    }
    break;
  }
  if (agregarFuente(*motor, "texto", "Título", std::nullopt, H,
                    {{"texto", V::texto("Quelmara · Travia")}, {"tamano_fuente", V::numero(72)}})) {
    colocarPrimero(*motor, H, 80, 900, std::nullopt);
  }
  auto primeraNombrada = [&](const std::string& nombre) -> std::optional<Uuid> {
    for (const auto& f : motor->coleccion().fuentes) {
      if (f.nombre == nombre) return f.id;
    }
    return std::nullopt;
  };
  if (auto v = primeraNombrada("Video")) agregarFuente(*motor, "", "", v, Orientacion::vertical, {});
  if (auto t = primeraNombrada("Título")) {
    if (agregarFuente(*motor, "", "", t, Orientacion::vertical, {})) {
      colocarPrimero(*motor, Orientacion::vertical, 60, 1700, std::nullopt);
    }
  }

  // Three destinations on loopback listeners; their keys go through the key store, never the profile.
  const std::tuple<const char*, int, Orientacion> destinos[] = {
      {"Prueba Facebook", 19350, Orientacion::horizontal},
      {"Prueba YouTube", 19351, Orientacion::horizontal},
      {"Prueba vertical", 19352, Orientacion::vertical},
  };
  for (std::size_t i = 0; i < std::size(destinos); ++i) {
    const auto& [nombre, puerto, lienzo] = destinos[i];
    DestinoEmision d{.servicioID = "personalizado",
                     .nombre = nombre,
                     .servidor = fmt::format("rtmp://127.0.0.1:{}/live", puerto),
                     .activo = true,
                     .lienzo = lienzo};
    // The store says why when it refuses; the start that follows then shows the missing key.
    (void)d.asignarClave(fmt::format("clave{}", i));
    estado->destinos.push_back(d);
  }
  motor->modificarPerfil([&](Perfil& p) { p.destinos = estado->destinos; });

  std::string fuentes;
  for (const auto& f : motor->coleccion().fuentes) fuentes += (fuentes.empty() ? "" : ", ") + f.nombre;
  log("Fuentes: " + fuentes);

  ColaPrincipal::despuesDe(3.0, [estado] { enAire(estado); });
}

void PruebaTravia::enAire(const std::shared_ptr<Estado>& estado) {
  // Without the interface no window is shown, and there is no number to log.
  if (estado->ventana) {
    if (auto numero = estado->ventana()) log("VENTANA " + *numero);
  }
  estado->control->iniciarTransmision();
  estado->control->iniciarGrabacion();
  // Warnings are shown from the main queue: the line is written once they are.
  ColaPrincipal::async([estado] {
    auto& m = *estado->motor;
    log(fmt::format("Transmitiendo: {} · grabando: {} · aviso: {}", siNo(m.transmitiendo()), siNo(m.grabando()),
                    m.aviso().value_or("-")));
    // Every later warning while on air (frames or sound being lost) goes into the report as it is shown.
    // Without a window the console already writes each on standard error, and the end of each whose cause
    // ended; with one, nothing else would, and a log that tells a loss must tell its end too.
    const bool conVentana = static_cast<bool>(estado->ventana);
    estado->avisos = m.avisosMostrados().conectar([conVentana](const std::string& t) {
      log("AVISO " + t);
      if (conVentana) std::fprintf(stderr, "aviso: %s\n", t.c_str());
    });
    if (conVentana) {
      estado->finesAvisos =
          m.avisosTerminados().conectar([](const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); });
    }
  });
  estado->cpuInicioNs = plataforma::cpuProcesoNs();
  estado->relojInicioNs = plataforma::ahoraNs();
  ColaPrincipal::despuesDe(estado->segundos, [estado] { detener(estado); });
}

void PruebaTravia::detener(const std::shared_ptr<Estado>& estado) {
  estado->avisos.desconectar();
  estado->finesAvisos.desconectar();
  auto& motor = *estado->motor;
  // Also when the show ended by itself before now: each destination as it ended.
  for (const auto& d : estado->control->destinosTransmision()) {
    const auto& s = d.estadisticas;
    log(fmt::format("DESTINO {} ({}): {} · {:.0f} kbps · {} enviados · {} perdidos ({} esperando la clave) · {:.1f} s",
                    d.nombre, textoDe(d.lienzo), s.descripcion(), s.kbps, s.fotogramasEnviados, d.perdidos,
                    s.perdidosEsperandoClave, s.segundosTransmitiendo));
  }
  const auto h = motor.compositor().horizontal->estadisticas();
  const auto v = motor.compositor().vertical->estadisticas();
  const auto render = [](const EstadisticasRenderLienzo& e) {
    return fmt::format("{:.1f} fps, {:.2f} ms (peor {:.2f} ms, {} lentos), {} saltados", e.fpsReales,
                       e.tiempoRenderPromedioMs, e.tiempoRenderPeorMs, e.cuadrosLentos, e.cuadrosSaltados);
  };
  log(fmt::format("RENDER H: {} · V: {}", render(h), render(v)));
  // When each skip happened, on the clock every process shares, so a check can tell what held the render
  // thread back then.
  const auto saltos = [](const EstadisticasRenderLienzo& e) {
    std::string texto;
    for (std::size_t i = 0; i < std::min(e.saltosGuardados, e.saltos.size()); ++i) {
      const auto& s = e.saltos[i];
      texto +=
          fmt::format("{}{:.6f} s +{:.3f} ms ({})", texto.empty() ? "" : ", ", static_cast<double>(s.desdeNs) / 1e9,
                      static_cast<double>(s.hastaNs - s.desdeNs) / 1e6, s.cuadros);
    }
    return texto.empty() ? std::string("ninguno") : texto;
  };
  log(fmt::format("SALTOS H: {} · V: {}", saltos(h), saltos(v)));
  const auto descartados = [&motor](Orientacion o) {
    return fmt::format("{} descartados (transmisión {}, grabación {})", motor.fotogramasDescartadosCodificador(o),
                       motor.fotogramasDescartadosCodificador(o, true),
                       motor.fotogramasDescartadosCodificador(o, false));
  };
  log(fmt::format("CODIFICADOR H: {} · V: {}", descartados(Orientacion::horizontal),
                  descartados(Orientacion::vertical)));
  const double reloj =
      plataforma::segundosDesdeNs(static_cast<std::int64_t>(plataforma::ahoraNs() - estado->relojInicioNs));
  const double cpu =
      plataforma::segundosDesdeNs(static_cast<std::int64_t>(plataforma::cpuProcesoNs() - estado->cpuInicioNs));
  const unsigned nucleos = std::max(1U, std::thread::hardware_concurrency());
  log(fmt::format("CPU {:.1f} % (de toda la máquina)", reloj > 0 ? 100.0 * cpu / (reloj * nucleos) : 0.0));
  for (const auto& canal : motor.canalesVisibles()) {
    const auto picos = canal->lecturaMedidor().picoDB;
    const float pico = *std::max_element(picos.begin(), picos.end());
    log(fmt::format("CANAL {}: pico {:.1f} dB · {} muestras tardías · {} descartadas", canal->nombre(),
                    std::isfinite(pico) ? pico : -999.0F, canal->muestrasTardias(), canal->muestrasDescartadas()));
  }
  estado->control->detenerTransmision();
  estado->control->detenerGrabacion();
  estado->finGrabacionNs = plataforma::ahoraNs();
  ColaPrincipal::despuesDe(4.0, [estado] { terminar(estado); });
}

void PruebaTravia::terminar(const std::shared_ptr<Estado>& estado) {
  // The files are listed once they are finished: a failure met only as a file is finished is a cut too. The
  // wait is the one the program's end grants them.
  const auto plazo = std::chrono::nanoseconds(ControlVivo::kPlazoGrabaciones).count();
  if (estado->control->terminandoGrabaciones() &&
      plataforma::ahoraNs() - estado->finGrabacionNs < static_cast<std::uint64_t>(plazo)) {
    ColaPrincipal::despuesDe(0.1, [estado] { terminar(estado); });
    return;
  }
  // A file a failure cut is listed as such, so whoever reads the report does not take it for the whole show.
  for (const auto& a : estado->control->archivosGrabacion()) {
    if (!a.corte) {
      log("ARCHIVO " + a.ruta.string());
    } else {
      log(fmt::format("ARCHIVO {} · cortado a los {:.1f} s: {}", a.ruta.string(), a.corte->segundos.value_or(0),
                      a.corte->motivo()));
    }
  }
  for (const auto& d : estado->destinos) (void)d.asignarClave("");
  std::string informe;
  for (const auto& l : registro()) informe += (informe.empty() ? "" : "\n") + l;
  // Whoever asked for the self-test reads this file: a run that could not write it (a full disk) says so
  // and ends in failure, and the quit still happens.
  const auto ruta = salida() / "informe.txt";
  if (auto escrito = plataforma::escribirAtomico(ruta, informe); !escrito) {
    const auto texto = T("No se pudo escribir el informe de la prueba en «{0}»: {1}", ruta.string(), escrito.error());
    std::fprintf(stderr, "%s\n", texto.c_str());
    informeFallido() = true;
  }
  if (estado->salir) estado->salir();
}

}  // namespace travia

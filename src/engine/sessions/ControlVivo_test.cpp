// Going live through the engine: warnings that refuse a start, streaming to real nginx servers on loopback
// while both canvases are recorded, one server lost and back, and the files a quit leaves behind.
#include "engine/sessions/ControlVivo.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/MotorTravia.h"
#include "engine/sessions/TablaSesiones.h"
#include "foundation/documents/AlmacenClaves.h"
#include "output/encoding/CodificadorVideoH264.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/env/SenalesTerminar.h"
#include "streaming/multistream/Multitransmision.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/engine/EntornoMotor.h"
#include "testing/engine/MultitransmisionesVistas.h"
#include "testing/foundation/AlmacenClavesMemoria.h"
#include "testing/recording/CajasRaiz.h"
#include "testing/rtmp/ComprobacionesRTMP.h"
#include "testing/rtmp/ServiciosRTMP.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pruebas::EntornoMotor;

// An engine with an in-memory key store and a control over it; the revealed files are noted.
struct Escenario {
  explicit Escenario(Perfil perfil = EntornoMotor::perfilPequeno()) {
    AlmacenClaves::instalar(almacen);
    e.escribirPerfil(perfil);
    e.escribirColeccion(EntornoMotor::coleccionBasica());
    motor = e.arrancar();
    control = ControlVivo::crear(motor, [this](const std::vector<fs::path>& archivos) {
      revelados.insert(revelados.end(), archivos.begin(), archivos.end());
      return hayNavegadorArchivos;
    });
    vistas = std::make_unique<pruebas::MultitransmisionesVistas>(*control);
  }
  ~Escenario() {
    control->detenerTodo();
    // Bounded: a client gives up its close after a few seconds of an unanswering server.
    (void)e.cola->esperarHasta([&] { return vistas->cerradas(); }, 30);
    AlmacenClaves::instalar(nullptr);
  }

  DestinoEmision destino(const std::string& nombre, const std::string& servidor, Orientacion lienzo,
                         const std::string& clave) const {
    DestinoEmision d{.servicioID = "personalizado", .nombre = nombre, .servidor = servidor, .lienzo = lienzo};
    EXPECT_TRUE(d.asignarClave(clave).has_value());
    return d;
  }
  std::optional<std::string> aviso() {
    e.cola->ejecutarPendientes();
    return motor->aviso();
  }
  EstadisticasClienteRTMP de(Orientacion o, const std::string& nombre) const {
    const auto& m = control->multitransmisiones();
    if (!m.contains(o)) return {};
    for (const auto& entrada : m.at(o)->estadisticas()) {
      if (entrada.destino.nombre == nombre) return entrada.estadisticas;
    }
    return {};
  }
  Uuid idDe(Orientacion o, const std::string& nombre) const {
    for (const auto& d : control->multitransmisiones().at(o)->destinos()) {
      if (d.nombre == nombre) return d.id;
    }
    throw std::runtime_error(nombre);
  }

  std::shared_ptr<pruebas::AlmacenClavesMemoria> almacen = std::make_shared<pruebas::AlmacenClavesMemoria>();
  EntornoMotor e;
  std::shared_ptr<MotorTravia> motor;
  std::shared_ptr<ControlVivo> control;
  std::vector<fs::path> revelados;  // written by the finishing thread before detenerTodo returns
  bool hayNavegadorArchivos = true;
  std::unique_ptr<pruebas::MultitransmisionesVistas> vistas;
};

TEST(ControlVivo, AjustesDeGrabacionPorCalidadYNombresDeArchivo) {
  struct Caso {
    CalidadGrabacionVivo calidad;
    std::int64_t kbps;
    Orientacion lienzo;
    std::int64_t video, audio;
    PerfilVideoVivo perfil;
  };
  const Caso casos[] = {
      {CalidadGrabacionVivo::igualQueTransmision, 6000, Orientacion::horizontal, 6000, 160, PerfilVideoVivo::main},
      {CalidadGrabacionVivo::alta, 6000, Orientacion::horizontal, 12000, 256, PerfilVideoVivo::high},
      {CalidadGrabacionVivo::alta, 6000, Orientacion::vertical, 10000, 256, PerfilVideoVivo::high},
      {CalidadGrabacionVivo::alta, 15000, Orientacion::horizontal, 15000, 256, PerfilVideoVivo::high},
      {CalidadGrabacionVivo::alta, 15000, Orientacion::vertical, 15000, 256, PerfilVideoVivo::high},
      {CalidadGrabacionVivo::indistinguible, 6000, Orientacion::vertical, 30000, 320, PerfilVideoVivo::high},
      {CalidadGrabacionVivo::indistinguible, 40000, Orientacion::horizontal, 40000, 320, PerfilVideoVivo::high},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(fmt::format("{} {} {}", textoDe(c.calidad), c.kbps, textoDe(c.lienzo)));
    AjustesSalida salida;
    salida.calidadGrabacion = c.calidad;
    salida.bitrateVideoKbps = c.kbps;
    salida.controlTasa = ControlTasaVivo::vbr;
    salida.intervaloClaveSegundos = 1.5;
    const auto a = ajustesGrabacion(salida, c.lienzo);
    EXPECT_EQ(a.bitrateVideoKbps, c.video);
    EXPECT_EQ(a.bitrateAudioKbps, c.audio);
    EXPECT_EQ(a.perfil, c.perfil);
    EXPECT_EQ(a.controlTasa, ControlTasaVivo::vbr);
    EXPECT_EQ(a.intervaloClaveSegundos, 1.5);
  }
  EXPECT_EQ(patronNombreGrabacion(Orientacion::horizontal, false), "yyyy-MM-dd HH-mm-ss");
  EXPECT_EQ(patronNombreGrabacion(Orientacion::vertical, false), "yyyy-MM-dd HH-mm-ss 'vertical'");
  EXPECT_EQ(patronNombreGrabacion(Orientacion::horizontal, true), "yyyy-MM-dd HH-mm-ss 'horizontal'");
  EXPECT_EQ(patronNombreGrabacion(Orientacion::vertical, true), "yyyy-MM-dd HH-mm-ss 'vertical'");
  EXPECT_EQ(formatoGrabacion(FormatoGrabacionVivo::mov), FormatoGrabacion::mov);
  EXPECT_EQ(formatoGrabacion(FormatoGrabacionVivo::mp4), FormatoGrabacion::mp4);
  EXPECT_EQ(formatoGrabacion(FormatoGrabacionVivo::mp4Fragmentado), FormatoGrabacion::mp4Fragmentado);
}

TEST(ControlVivo, InicioRechazadoPorLosAjustesNoConstruyeNada) {
  struct Caso {
    const char* nombre;
    std::vector<std::tuple<std::string, Orientacion, std::string, bool>> destinos;  // name, canvas, key, active
    bool verticalActivo;
    std::string aviso;
    bool abreAjustes;
  };
  const Caso casos[] = {
      {"sin destinos", {}, true, "Agrega al menos una plataforma en Ajustes > Emisión", true},
      {"solo inactivos",
       {{"Uno", Orientacion::horizontal, "k", false}},
       true,
       "Agrega al menos una plataforma en Ajustes > Emisión",
       true},
      {"el segundo sin clave",
       {{"Uno", Orientacion::horizontal, "k", true}, {"Dos", Orientacion::horizontal, "", true}},
       true,
       "Falta la clave de transmisión de Dos (Ajustes > Emisión)",
       true},
      {"una clave de solo blancos",
       {{"Uno", Orientacion::horizontal, "\u00A0\u2028 ", true}},
       true,
       "Falta la clave de transmisión de Uno (Ajustes > Emisión)",
       true},
      {"solo verticales con el vertical apagado",
       {{"Vert", Orientacion::vertical, "k", true}},
       false,
       "Activa el lienzo vertical en Ajustes > Video para transmitir en vertical",
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto perfil = EntornoMotor::perfilPequeno();
    perfil.video.verticalActivo = c.verticalActivo;
    perfil.salida.grabarAlTransmitir = true;
    Escenario s(perfil);
    s.motor->modificarPerfil([&](Perfil& p) {
      for (const auto& [nombre, lienzo, clave, activo] : c.destinos) {
        auto d = s.destino(nombre, "rtmp://127.0.0.1:1/live", lienzo, clave);
        d.activo = activo;
        p.destinos.push_back(d);
      }
    });
    s.control->iniciarTransmision();
    EXPECT_EQ(s.aviso(), c.aviso);
    EXPECT_EQ(s.motor->mostrarAjustes(), c.abreAjustes);
    EXPECT_FALSE(s.motor->transmitiendo());
    EXPECT_FALSE(s.motor->grabando()) << "no recording starts with a refused stream";
    EXPECT_EQ(s.motor->sesiones().cantidad(), 0u);
    EXPECT_TRUE(s.control->multitransmisiones().empty());
  }
}

// Catches the missing-key warning hiding a standing loss and staying after the key is typed: it shows beside
// the loss, a key of blanks keeps it, and a key stored for the destination takes it away, the loss still shown.
TEST(ControlVivo, LaFaltaDeClaveSeVaConSuCausaSinOcultarLoVigente) {
  Escenario s;
  DestinoEmision uno;
  s.motor->modificarPerfil([&](Perfil& p) {
    uno = s.destino("Uno", "rtmp://127.0.0.1:1/live", Orientacion::horizontal, "");
    p.destinos.push_back(uno);
  });
  const std::string perdida = "Micrófono: se pierde sonido";
  s.motor->avisarMientras("perdida de prueba", [perdida] { return perdida; });
  s.control->iniciarTransmision();
  const std::string falta = "Falta la clave de transmisión de Uno (Ajustes > Emisión)";
  EXPECT_EQ(s.aviso(), perdida + "\n" + falta);
  ASSERT_TRUE(uno.asignarClave(" ").has_value());
  EXPECT_EQ(s.aviso(), perdida + "\n" + falta) << "blanks are no key";
  ASSERT_TRUE(uno.asignarClave("k").has_value());
  EXPECT_EQ(s.aviso(), perdida);
}

// An encoder that cannot be built stops again what had started, and says which encoder and why.
TEST(ControlVivo, UnCodificadorQueNoSeCreaDetieneLoEmpezado) {
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.video.vertical = {35, 63, 5};  // odd sizes: no H.264 encoder takes them
  Escenario s(perfil);
  s.motor->modificarPerfil([&](Perfil& p) {
    p.destinos.push_back(s.destino("H", "rtmp://127.0.0.1:1/live", Orientacion::horizontal, "k"));
    p.destinos.push_back(s.destino("V", "rtmp://127.0.0.1:1/live", Orientacion::vertical, "k"));
  });
  s.control->iniciarTransmision();
  const auto aviso = s.aviso();
  ASSERT_TRUE(aviso);
  // The operator reads which encoder failed and why, in words.
  EXPECT_EQ(*aviso, "No se pudo iniciar el codificador: No se pudo crear el codificador H.264 x264: no admite este "
                    "tamaño, perfil o tasa de bits");
  EXPECT_FALSE(s.motor->transmitiendo());
  EXPECT_EQ(s.motor->sesiones().cantidad(), 0u) << "the horizontal canvas's session was undone";
  EXPECT_TRUE(s.control->multitransmisiones().empty());

  s.motor->descartarAviso();
  pruebas::CarpetaTemporal tmp("travia-control-sin-codificador");
  s.motor->modificarPerfil([&](Perfil& p) {
    p.salida.grabarAmbosLienzos = true;
    p.salida.carpetaGrabacion = tmp.ruta().string();
  });
  s.control->iniciarGrabacion();
  const auto avisoGrabacion = s.aviso();
  ASSERT_TRUE(avisoGrabacion);
  EXPECT_TRUE(avisoGrabacion->starts_with("No se pudo iniciar la grabación: ")) << *avisoGrabacion;
  EXPECT_FALSE(s.motor->grabando());
  EXPECT_EQ(s.motor->sesiones().cantidad(), 0u);
}

// Catches a destination's lost count (the one the report and the window show) that leaves out what its
// canvas's streaming encoder dropped, or that takes in what the recording encoder dropped; and one that gives
// those drops to a destination that never went on air, which lost nothing.
TEST(ControlVivo, LosPerdidosDeUnDestinoIncluyenLoQueDescartoSuCodificadorDeTransmision) {
  pruebas::CarpetaTemporal tmp("travia-control-descartes");
  auto nginx = pruebas::ServidorNginxRTMP::iniciar();
  ASSERT_TRUE(nginx) << nginx.error();
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.salida.carpetaGrabacion = tmp.ruta().string();
  Escenario s(perfil);
  s.motor->modificarPerfil([&](Perfil& p) {
    p.destinos.push_back(
        s.destino("Uno", fmt::format("rtmp://127.0.0.1:{}/live", (*nginx)->puerto()), Orientacion::horizontal, "k"));
    p.destinos.push_back(s.destino("Cerrado", "rtmp://127.0.0.1:1/live", Orientacion::horizontal, "k"));
  });
  s.control->iniciarTransmision();
  s.control->iniciarGrabacion();
  const auto transmision = s.motor->sesiones().sesion(TablaSesiones::clave(true, Orientacion::horizontal));
  const auto grabacion = s.motor->sesiones().sesion(TablaSesiones::clave(false, Orientacion::horizontal));
  ASSERT_TRUE(transmision && grabacion);
  auto cliente = [&](const std::string& nombre) -> const ClienteRTMP& {
    for (const auto& c : s.control->multitransmisiones().at(Orientacion::horizontal)->clientesRTMP()) {
      if (c->nombre == nombre) return *c;
    }
    throw std::runtime_error(nombre);
  };
  // As the engine sees them, on its queue.
  ASSERT_TRUE(s.e.cola->esperarHasta(
      [&] {
        return transmision->video->origen().has_value() && grabacion->video->origen().has_value() &&
               cliente("Uno").estadisticasPublicadas().estado == EstadoClienteRTMP::transmitiendo() &&
               cliente("Cerrado").estadisticasPublicadas().estado.esError();
      },
      30));
  // A picture no later than the last one encoded is dropped by the encoder.
  auto descartar = [](SesionCodificacion& sesion, int veces) {
    for (int i = 0; i < veces; ++i) sesion.video->codificar(nullptr, *sesion.video->origen());
  };
  const auto uno = s.idDe(Orientacion::horizontal, "Uno");
  const auto cerrado = s.idDe(Orientacion::horizontal, "Cerrado");
  const auto antes = transmision->video->estadisticas().fotogramasDescartados;
  const auto alAire = s.control->descartesAlAire(Orientacion::horizontal, uno);  // since it went on air
  EXPECT_LE(alAire, antes);
  descartar(*transmision, 3);
  descartar(*grabacion, 2);
  ASSERT_EQ(transmision->video->estadisticas().fotogramasDescartados, antes + 3);
  EstadisticasClienteRTMP destino;
  destino.fotogramasPerdidos = 4;
  EXPECT_EQ(s.control->fotogramasPerdidos(Orientacion::horizontal, uno, destino), 4 + alAire + 3);
  EXPECT_EQ(s.control->fotogramasPerdidos(Orientacion::horizontal, cerrado, destino), 4) << "never on air";
  EXPECT_EQ(s.control->fotogramasPerdidos(Orientacion::vertical, uno, destino), 4) << "no stream of that canvas";
  // As the report and the status bar tell them.
  for (const auto& d : s.control->destinosTransmision()) {
    SCOPED_TRACE(d.nombre);
    const auto propios = d.estadisticas.fotogramasPerdidos;
    if (d.nombre == "Uno") {
      EXPECT_GE(d.perdidos, propios + 3);
      EXPECT_LE(d.perdidos, propios + antes + 3);
    } else {
      EXPECT_EQ(d.perdidos, propios) << "never on air, it lost nothing of the show";
    }
  }
}

std::vector<std::unique_ptr<pruebas::ServidorNginxRTMP>> servidores(int n) {
  std::vector<std::unique_ptr<pruebas::ServidorNginxRTMP>> r;
  for (int i = 0; i < n; ++i) {
    auto s = pruebas::ServidorNginxRTMP::iniciar();
    if (!s) throw std::runtime_error(s.error());
    r.push_back(std::move(*s));
  }
  return r;
}

std::string direccion(const pruebas::ServidorNginxRTMP& n) {
  return fmt::format("rtmp://127.0.0.1:{}/live", n.puerto());
}

// A show of both canvases at 10 fps with key frames every second, recorded to plain MP4.
Perfil perfilEnVivo(const fs::path& carpeta) {
  auto p = EntornoMotor::perfilPequeno();
  p.video.horizontal = {160, 90, 10};
  p.video.vertical = {90, 160, 10};
  p.salida.bitrateVideoKbps = 400;
  p.salida.bitrateAudioKbps = 96;
  p.salida.intervaloClaveSegundos = 1.0;
  p.salida.carpetaGrabacion = carpeta.string();
  p.salida.formatoGrabacion = FormatoGrabacionVivo::mp4;
  p.salida.grabarAmbosLienzos = true;
  p.salida.grabarAlTransmitir = true;
  return p;
}

TEST(ControlVivoReal, DosHorizontalesYUnVerticalMientrasSeGrabanAmbosLienzos) {
  auto ns = servidores(3);
  pruebas::CarpetaTemporal tmp("travia-control");
  Escenario s(perfilEnVivo(tmp.ruta() / "grabaciones"));
  s.motor->modificarPerfil([&](Perfil& p) {
    p.destinos.push_back(s.destino("Uno", direccion(*ns[0]), Orientacion::horizontal, "uno"));
    p.destinos.push_back(s.destino("Mala", "rtmp//127.0.0.1/live", Orientacion::horizontal, "mala"));
    p.destinos.push_back(s.destino("Dos", direccion(*ns[1]), Orientacion::horizontal, "dos"));
    p.destinos.push_back(s.destino("Vertical", direccion(*ns[2]), Orientacion::vertical, "tres"));
  });

  // Each player is there before the stream starts, so that it sees it from its first key frame.
  const std::tuple<std::size_t, std::string, int, int> tirados[] = {
      {0, "uno", 160, 90}, {1, "dos", 160, 90}, {2, "tres", 90, 160}};
  std::vector<pruebas::ProcesoHijo> tiradores;
  for (const auto& [i, clave, ancho, alto] : tirados) {
    pruebas::OpcionesProceso o;
    o.argumentos = {"ffmpeg",      "-nostdin",
                    "-loglevel",   "error",
                    "-rw_timeout", "30000000",
                    "-i",          ns[i]->url(clave),
                    "-t",          "3",
                    "-c",          "copy",
                    "-y",          (tmp.ruta() / (clave + ".flv")).string()};
    auto t = pruebas::ProcesoHijo::lanzar(o);
    ASSERT_TRUE(t) << t.error();
    tiradores.push_back(std::move(*t));
    ASSERT_TRUE(pruebas::esperarQue([&, clave = clave, i = i] {
      return ns[i]->registro().find("play: name='" + clave + "'") != std::string::npos;
    }));
  }

  // What a program without a window prints of each destination.
  std::map<std::string, std::vector<std::string>> cambios;
  const auto conexion = s.control->cambiosDestino().conectar(
      [&](const std::string& destino, const std::string& estado) { cambios[destino].push_back(estado); });
  const auto inicio = std::chrono::steady_clock::now();
  s.control->iniciarTransmision();
  EXPECT_TRUE(s.motor->transmitiendo());
  EXPECT_TRUE(s.motor->estadoVivo().inicioTransmision.has_value());
  EXPECT_TRUE(s.motor->grabando()) << "recording follows streaming when the profile asks";
  EXPECT_EQ(s.motor->sesiones().cantidad(), 4u) << "one encode per canvas and purpose";
  for (bool transmision : {true, false}) {
    for (Orientacion o : {Orientacion::horizontal, Orientacion::vertical})
      EXPECT_NE(s.motor->sesiones().sesion(TablaSesiones::clave(transmision, o)), nullptr);
  }
  const auto sesionH = s.motor->sesiones().sesion(TablaSesiones::clave(true, Orientacion::horizontal));
  s.control->iniciarTransmision();
  EXPECT_EQ(s.motor->sesiones().sesion(TablaSesiones::clave(true, Orientacion::horizontal)), sesionH)
      << "a second start is a no-op";
  ASSERT_EQ(s.control->multitransmisiones().size(), 2u);
  EXPECT_EQ(s.control->multitransmisiones().at(Orientacion::horizontal)->destinos().size(), 3u);
  EXPECT_EQ(s.control->multitransmisiones().at(Orientacion::vertical)->destinos().size(), 1u);

  ASSERT_TRUE(s.e.cola->esperarHasta(
      [&] {
        return s.de(Orientacion::horizontal, "Uno").estado == EstadoClienteRTMP::transmitiendo() &&
               s.de(Orientacion::horizontal, "Dos").estado == EstadoClienteRTMP::transmitiendo() &&
               s.de(Orientacion::vertical, "Vertical").estado == EstadoClienteRTMP::transmitiendo();
      },
      60));
  EXPECT_EQ(s.de(Orientacion::horizontal, "Mala").estado.mensaje(),
            "La dirección del servidor no es válida (debe empezar con rtmp:// o rtmps://)");
  for (auto& t : tiradores) {
    std::optional<int> fin;
    ASSERT_TRUE(s.e.cola->esperarHasta([&] { return (fin = fin ? fin : t.esperar(10ms)).has_value(); }, 60));
  }

  // Pausing drops what comes until the resume; the file's timeline stays continuous, so it is shorter than
  // the time on air.
  s.control->alternarPausaGrabacion();
  EXPECT_TRUE(s.motor->estadoVivo().grabacionPausada);
  s.e.cola->esperarHasta([] { return false; }, 2.0);
  s.control->alternarPausaGrabacion();
  EXPECT_FALSE(s.motor->estadoVivo().grabacionPausada);
  s.e.cola->esperarHasta([] { return false; }, 2.0);

  // Stopping streaming leaves the recordings running.
  s.control->detenerTransmision();
  EXPECT_FALSE(s.motor->transmitiendo());
  EXPECT_TRUE(s.motor->grabando());
  // Catches a stop that tells the end of whichever destinations happened to be held a moment longer: each one
  // that was on air ends with the same line.
  const char* alAire[] = {"Uno", "Dos", "Vertical"};
  const auto terminados = [&] {
    return std::ranges::all_of(alAire, [&](const char* d) { return cambios[d].size() > 2; });
  };
  s.e.cola->esperarHasta(terminados, 10);
  for (const char* d : alAire) {
    SCOPED_TRACE(d);
    EXPECT_EQ(cambios[d], (std::vector<std::string>{"Conectando…", "Transmitiendo", "Desconectado"}))
        << fmt::format("{}", fmt::join(cambios[d], " | "));
  }
  EXPECT_EQ(s.motor->sesiones().cantidad(), 2u);
  const auto archivos = s.control->archivosGrabados();
  ASSERT_EQ(archivos.size(), 2u);
  EXPECT_TRUE(archivos[0].filename().string().ends_with(" horizontal.mp4")) << archivos[0];
  EXPECT_TRUE(archivos[1].filename().string().ends_with(" vertical.mp4")) << archivos[1];

  // A quit waits for the files to be finished; both are then revealed.
  s.control->detenerGrabacion();
  const double grabado = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  EXPECT_FALSE(s.motor->grabando());
  EXPECT_TRUE(s.control->archivosGrabados().empty());
  EXPECT_TRUE(s.control->detenerTodo().empty());
  s.e.cola->ejecutarPendientes();
  EXPECT_EQ(s.revelados, archivos);

  const std::pair<int, int> tamanos[] = {{160, 90}, {90, 160}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(archivos[i].string());
    EXPECT_EQ(
        pruebas::probar({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0"}, archivos[i].string()),
        fmt::format("h264,{},{}\naac\n", tamanos[i].first, tamanos[i].second));
    const auto duracion = pruebas::probar({"-show_entries", "format=duration", "-of", "csv=p=0"}, archivos[i].string());
    ASSERT_FALSE(duracion.empty());
    EXPECT_GT(std::stod(duracion), 1.0);
    EXPECT_LT(std::stod(duracion), grabado - 1.5) << "the paused seconds are not in the file";
  }
  for (const auto& [i, clave, ancho, alto] : tirados) {
    SCOPED_TRACE(clave);
    pruebas::comprobarReproducible(tmp.ruta() / (clave + ".flv"), ancho, alto, 2.5, 1.0);
  }
}

// The engine gives its clients the designed options: a lost destination retries after 10 s.
TEST(ControlVivoReal, UnServidorCaeYVuelveSinDetenerALosDemasNiLaGrabacion) {
  auto ns = servidores(2);
  pruebas::CarpetaTemporal tmp("travia-control-cae");
  auto perfil = perfilEnVivo(tmp.ruta());
  perfil.salida.grabarAmbosLienzos = false;
  perfil.salida.formatoGrabacion = FormatoGrabacionVivo::mp4Fragmentado;
  Escenario s(perfil);
  s.motor->modificarPerfil([&](Perfil& p) {
    p.destinos.push_back(s.destino("Fijo", direccion(*ns[0]), Orientacion::horizontal, "fijo"));
    p.destinos.push_back(s.destino("Cae", direccion(*ns[1]), Orientacion::horizontal, "cae"));
  });
  // What a program without a window prints: each destination's changes of state, each once.
  std::map<std::string, std::vector<std::string>> cambios;
  const auto conexion = s.control->cambiosDestino().conectar(
      [&](const std::string& destino, const std::string& estado) { cambios[destino].push_back(estado); });
  s.control->iniciarTransmision();
  auto enAire = [&](const char* nombre) {
    return s.de(Orientacion::horizontal, nombre).estado == EstadoClienteRTMP::transmitiendo();
  };
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return enAire("Fijo") && enAire("Cae"); }, 60));
  // Once its first frames are out, all it may have lost are the frames before the key frame it asked for: those
  // the encoder had in hand (its queue of three, the one it was encoding, one on its way).
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return s.de(Orientacion::horizontal, "Fijo").fotogramasEnviados > 0; }, 60));
  const int perdidosFijo = s.de(Orientacion::horizontal, "Fijo").fotogramasPerdidos;
  EXPECT_LE(perdidosFijo, 5);

  ns[1]->detener();
  const auto caida = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.e.cola->esperarHasta(
      [&] { return s.de(Orientacion::horizontal, "Cae").estado.caso() == EstadoClienteRTMP::Caso::reconectando; }, 60));
  ASSERT_TRUE(ns[1]->reiniciar());
  const int enviadosFijo = s.de(Orientacion::horizontal, "Fijo").fotogramasEnviados;
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return enAire("Cae"); }, 60));
  EXPECT_GE(std::chrono::steady_clock::now() - caida, 9s) << "the retry waits its delay";
  EXPECT_EQ(s.de(Orientacion::horizontal, "Cae").reconexiones, 1);
  EXPECT_TRUE(enAire("Fijo"));
  EXPECT_EQ(s.de(Orientacion::horizontal, "Fijo").reconexiones, 0);
  EXPECT_GT(s.de(Orientacion::horizontal, "Fijo").fotogramasEnviados, enviadosFijo + 50) << "the other never stopped";
  EXPECT_EQ(s.de(Orientacion::horizontal, "Fijo").fotogramasPerdidos, perdidosFijo);
  const std::vector<std::string> fijo{"Conectando…", "Transmitiendo"};
  EXPECT_EQ(cambios["Fijo"], fijo);
  const auto& cae = cambios["Cae"];
  ASSERT_GE(cae.size(), 4u);
  EXPECT_EQ(std::vector(cae.begin(), cae.begin() + 2), fijo);
  const auto redial = std::find(cae.begin(), cae.end(), "Reconectando (intento 1 de 20)…");
  EXPECT_NE(redial, cae.end()) << fmt::format("{}", fmt::join(cae, " | "));
  // Catches a redial told without why the connection ended: the line before it says.
  if (redial != cae.end()) {
    const std::vector<std::string> causas{
        "El servidor cerró la conexión",
        "Se perdió la conexión con el servidor: el servidor o la red la cortó de golpe"};
    EXPECT_NE(std::ranges::find(causas, *std::prev(redial)), causas.end()) << *std::prev(redial);
  }
  EXPECT_EQ(cae.back(), "Transmitiendo");
  EXPECT_EQ(std::adjacent_find(cae.begin(), cae.end()), cae.end()) << "a state is told once";

  const auto archivos = s.control->archivosGrabados();
  ASSERT_EQ(archivos.size(), 1u);
  EXPECT_TRUE(s.control->detenerTodo().empty());
  const auto duracion = pruebas::probar({"-show_entries", "format=duration", "-of", "csv=p=0"}, archivos[0].string());
  ASSERT_FALSE(duracion.empty());
  EXPECT_GT(std::stod(duracion), 9.0) << "the recording went on through the loss";
}

// Catches a stalled server that stays silent without a window: its client still says it transmits, so no
// change of state is told. A server stopped for 14 s while on air is told when its destination starts
// struggling and when it answers again, with the frames lost meanwhile; the connection never broke. Also
// catches a count of those that starts when the struggling shows, seconds into the silence, or ends before
// video is back, at the key frame it waits for: it covers the whole outage.
TEST(ControlVivoReal, UnServidorDetenidoSeAvisaAlAtascarseYAlResponderDeNuevo) {
  auto ns = servidores(1);
  pruebas::CarpetaTemporal tmp("travia-control-detenido");
  auto perfil = perfilEnVivo(tmp.ruta());
  perfil.salida.grabarAlTransmitir = false;
  perfil.salida.bitrateVideoKbps = 2500;  // a constant rate fills what the stopped server's buffers take in a moment
  Escenario s(perfil);
  s.motor->modificarPerfil([&](Perfil& p) {
    p.destinos.push_back(s.destino("Detenido", direccion(*ns[0]), Orientacion::horizontal, "detenido"));
  });
  std::vector<std::string> cambios;
  const auto conexion = s.control->cambiosDestino().conectar([&](const std::string& destino, const std::string& texto) {
    EXPECT_EQ(destino, "Detenido");
    cambios.push_back(texto);
  });
  s.control->iniciarTransmision();
  auto estadisticas = [&] { return s.de(Orientacion::horizontal, "Detenido"); };
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return estadisticas().fotogramasEnviados > 20; }, 60));
  ASSERT_EQ(cambios, (std::vector<std::string>{"Conectando…", "Transmitiendo"}));

  const auto perdidosAntes = s.control->fotogramasPerdidos(Orientacion::horizontal,
                                                           s.idDe(Orientacion::horizontal, "Detenido"), estadisticas());
  ns[0]->pausar();
  s.e.cola->esperarHasta([] { return false; }, 14.0);  // the stop lasts 14 s
  ASSERT_EQ(cambios.size(), 3u) << fmt::format("{}", fmt::join(cambios, " | "));
  EXPECT_TRUE(std::regex_match(cambios[2], std::regex(R"(Sin respuesta del servidor desde hace \d+ s)"))) << cambios[2];
  const auto atascado = estadisticas();
  EXPECT_TRUE(atascado.conDificultades());
  ns[0]->reanudar();

  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return cambios.size() >= 4; }, 30));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      cambios[3], m, std::regex(R"(El servidor responde de nuevo; (\d+) fotogramas perdidos mientras tanto)")))
      << cambios[3];
  const auto despues = estadisticas();
  EXPECT_FALSE(despues.conDificultades());
  EXPECT_EQ(despues.estado, EstadoClienteRTMP::transmitiendo());
  EXPECT_EQ(despues.reconexiones, 0);
  // Ten seconds of video past the queue's three: at 10 fps, dozens of frames, all of them in the line.
  EXPECT_GT(std::stoi(m[1]), 30);
  EXPECT_LE(std::stoi(m[1]), s.control->fotogramasPerdidos(Orientacion::horizontal,
                                                           s.idDe(Orientacion::horizontal, "Detenido"), despues));
  const auto perdidosCorte =
      s.control->fotogramasPerdidos(Orientacion::horizontal, s.idDe(Orientacion::horizontal, "Detenido"), despues) -
      perdidosAntes;
  std::printf("detenido: el aviso dice %s perdidos; la cuenta perdió %lld en la parada\n", m[1].str().c_str(),
              static_cast<long long>(perdidosCorte));
  EXPECT_EQ(std::stoi(m[1]), perdidosCorte) << "every frame lost to the outage";
  const int enviados = despues.fotogramasEnviados;
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return estadisticas().fotogramasEnviados > enviados + 20; }, 30))
      << "the stream goes on";
  EXPECT_EQ(cambios.size(), 4u) << fmt::format("{}", fmt::join(cambios, " | "));
}

// Catches a recording that cannot be written going on unseen, or taking the stream down with it, and one
// whose badge counts on while no canvas writes anything: with both files impossible to create, the recording
// ends by itself, each canvas's reason standing, while the show streams on.
TEST(ControlVivoReal, UnaGrabacionQueNoSePuedeEscribirSeAvisaYLaTransmisionSigue) {
  auto ns = servidores(1);
  pruebas::CarpetaTemporal tmp("travia-control-sin-carpeta");
  std::ofstream(tmp.ruta() / "archivo") << "x";
  Escenario s(perfilEnVivo(tmp.ruta() / "archivo" / "grabaciones"));  // a folder under a file cannot exist
  s.motor->modificarPerfil(
      [&](Perfil& p) { p.destinos.push_back(s.destino("Uno", direccion(*ns[0]), Orientacion::horizontal, "uno")); });
  s.control->iniciarTransmision();
  EXPECT_TRUE(s.motor->grabando());
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return !s.motor->grabando(); }, 60)) << "nothing is written";
  const auto carpeta = (tmp.ruta() / "archivo" / "grabaciones").string();
  ASSERT_TRUE(s.e.cola->esperarHasta(
      [&] {
        const auto a = s.motor->aviso().value_or("");
        return a.find("Lienzo vertical: No se pudo crear la grabación «" + carpeta) != std::string::npos;
      },
      10))
      << s.motor->aviso().value_or("");
  const auto aviso = *s.motor->aviso();
  EXPECT_NE(aviso.find("Lienzo horizontal: No se pudo crear la grabación «" + carpeta), std::string::npos) << aviso;
  EXPECT_EQ(std::ranges::count(aviso, '\n'), 1) << "one line per canvas: " << aviso;
  EXPECT_TRUE(aviso.ends_with(": en la ruta hay un archivo donde debería haber una carpeta")) << aviso;
  ASSERT_TRUE(s.e.cola->esperarHasta(
      [&] { return s.de(Orientacion::horizontal, "Uno").estado == EstadoClienteRTMP::transmitiendo(); }, 60));
  const int enviados = s.de(Orientacion::horizontal, "Uno").fotogramasEnviados;
  ASSERT_TRUE(s.e.cola->esperarHasta(
      [&] { return s.de(Orientacion::horizontal, "Uno").fotogramasEnviados > enviados + 10; }, 60));
  EXPECT_TRUE(s.motor->transmitiendo());
}

// Catches a recording's failure erased when a loss warning shown after it is taken back, erased for good when
// a passing remark shown over it is dismissed, or erased by the recording's end: it stands until the operator
// dismisses it, and a new start tells its own.
TEST(ControlVivoReal, UnaGrabacionFallidaSigueAvisadaHastaQueSeDescarta) {
  pruebas::CarpetaTemporal tmp("travia-control-fallo-grabacion");
  std::ofstream(tmp.ruta() / "archivo") << "x";
  auto perfil = perfilEnVivo(tmp.ruta() / "archivo" / "grabaciones");  // a folder under a file cannot exist
  perfil.salida.grabarAmbosLienzos = false;                            // one failure, told once
  Escenario s(perfil);
  const std::string prefijo = "No se pudo crear la grabación «" + (tmp.ruta() / "archivo" / "grabaciones").string();
  const auto fallo = [&] {
    return s.e.cola->esperarHasta(
        [&] { return !s.motor->grabando() && s.motor->aviso().value_or("").starts_with(prefijo); }, 60);
  };
  s.control->iniciarGrabacion();
  ASSERT_TRUE(fallo()) << s.motor->aviso().value_or("");
  const std::string texto = *s.motor->aviso();
  EXPECT_TRUE(texto.ends_with(".mp4»: en la ruta hay un archivo donde debería haber una carpeta")) << texto;
  const std::string perdida = "Canal «Mic»: se está perdiendo sonido; llega tarde al mezclador.";
  s.motor->avisarMientras("canal mic", [&] { return perdida; });
  EXPECT_EQ(s.aviso(), texto + "\n" + perdida) << "both stand, both shown";
  s.motor->retirarAviso("canal mic");
  EXPECT_EQ(s.aviso(), texto);
  s.motor->avisar("Agrega al menos una plataforma en Ajustes > Emisión");
  EXPECT_EQ(s.aviso(), "Agrega al menos una plataforma en Ajustes > Emisión");
  s.motor->descartarAviso();
  EXPECT_EQ(s.aviso(), texto) << "dismissing the remark does not dismiss what it hid";
  s.motor->descartarAviso();
  EXPECT_EQ(s.aviso(), std::nullopt) << "the operator dismissed it";
  s.control->iniciarGrabacion();
  EXPECT_TRUE(fallo()) << "told again at the next start: " << s.motor->aviso().value_or("");
}

// Catches a show left on air, its clock running, after every destination was refused for good: it ends as the
// operator's stop does, and the header keeps each destination's own reason until dismissed. A show with one
// destination still on air, or trying again after a loss, goes on.
TEST(ControlVivoReal, UnaTransmisionQueTodosSusDestinosRechazanTermina) {
  pruebas::CarpetaTemporal tmp("travia-control-rechazos");
  auto ca = pruebas::AutoridadPruebaTLS::crear(tmp.ruta());
  ASSERT_TRUE(ca) << ca.error();
  auto ns = servidores(1);
  auto autofirmado = pruebas::TunelTLS::iniciar(ns[0]->puerto(), ca->certificadoAutofirmado, ca->claveAutofirmada);
  auto otroNombre = pruebas::TunelTLS::iniciar(ns[0]->puerto(), ca->certificadoOtroNombre, ca->claveOtroNombre);
  ASSERT_TRUE(autofirmado && otroNombre);
  pruebas::ConfianzaTLS confianza(ca->ca);  // the other name's certificate is refused for its name alone
  auto perfil = perfilEnVivo(tmp.ruta());
  perfil.salida.grabarAlTransmitir = false;
  Escenario s(perfil);
  const auto rtmps = [](const pruebas::TunelTLS& t) { return fmt::format("rtmps://127.0.0.1:{}/live", t.puerto()); };
  s.motor->modificarPerfil([&](Perfil& p) {
    p.destinos.push_back(s.destino("Autofirmado", rtmps(**autofirmado), Orientacion::horizontal, "a"));
    p.destinos.push_back(s.destino("Otro nombre", rtmps(**otroNombre), Orientacion::horizontal, "b"));
  });
  std::map<std::string, std::string> ultimo;
  const auto conexion = s.control->cambiosDestino().conectar(
      [&](const std::string& destino, const std::string& estado) { ultimo[destino] = estado; });
  const auto estados = [&] {
    std::string texto;
    for (const auto& [destino, estado] : ultimo) texto += destino + ": " + estado + " | ";
    return texto;
  };

  s.control->iniciarTransmision();
  ASSERT_TRUE(s.motor->transmitiendo());
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return !s.motor->transmitiendo(); }, 30)) << estados();
  EXPECT_EQ(s.motor->estadoVivo().inicioTransmision, std::nullopt);
  EXPECT_TRUE(s.control->multitransmisiones().empty());
  EXPECT_EQ(s.motor->sesiones().sesion(TablaSesiones::clave(true, Orientacion::horizontal)), nullptr);
  const std::string razones =
      "La transmisión se detuvo: todos los destinos fallaron\n"
      "Autofirmado: No se pudo establecer la conexión segura (TLS): el certificado del servidor no es de confianza "
      "(autofirmado o de una autoridad que este equipo no conoce)\n"
      "Otro nombre: No se pudo establecer la conexión segura (TLS): el certificado del servidor no es para la "
      "dirección escrita";
  EXPECT_EQ(s.aviso(), razones);
  // The show's report still finds each destination, with its reason and its figures as it ended.
  const auto destinos = s.control->destinosTransmision();
  ASSERT_EQ(destinos.size(), 2u);
  for (std::size_t i = 0; i < destinos.size(); ++i) {
    SCOPED_TRACE(destinos[i].nombre);
    EXPECT_EQ(destinos[i].nombre, i == 0 ? "Autofirmado" : "Otro nombre");
    EXPECT_EQ(destinos[i].lienzo, Orientacion::horizontal);
    EXPECT_TRUE(destinos[i].estadisticas.estado.esError()) << destinos[i].estadisticas.descripcion();
    EXPECT_NE(razones.find(destinos[i].estadisticas.estado.descripcion()), std::string::npos);
  }
  s.e.cola->esperarHasta([] { return false; }, 0.5);
  EXPECT_EQ(s.aviso(), razones) << "stands until dismissed";
  s.motor->descartarAviso();
  EXPECT_EQ(s.aviso(), std::nullopt);

  // The same two refused beside a vertical destination on air: the show goes on, also while that one
  // dials again after its server went away.
  s.motor->modificarPerfil(
      [&](Perfil& p) { p.destinos.push_back(s.destino("Vertical", direccion(*ns[0]), Orientacion::vertical, "v")); });
  ultimo.clear();
  s.control->iniciarTransmision();
  const auto caso = [&](Orientacion o, const char* nombre) { return s.de(o, nombre).estado.caso(); };
  ASSERT_TRUE(s.e.cola->esperarHasta(
      [&] {
        return caso(Orientacion::horizontal, "Autofirmado") == EstadoClienteRTMP::Caso::error &&
               caso(Orientacion::horizontal, "Otro nombre") == EstadoClienteRTMP::Caso::error &&
               ultimo["Vertical"] == "Transmitiendo" && ultimo.contains("Otro nombre") &&
               ultimo.contains("Autofirmado");
      },
      30))
      << estados();
  EXPECT_TRUE(s.motor->transmitiendo());
  ns[0]->detener();
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return ultimo["Vertical"].starts_with("Reconectando"); }, 30))
      << ultimo["Vertical"];
  EXPECT_TRUE(s.motor->transmitiendo());
  EXPECT_EQ(s.aviso(), std::nullopt);
  s.control->detenerTransmision();
}

// Catches recordings whose sound stopped a tenth of a second or more short of their picture: the sessions
// were taken from the mixer before it had handed over the sound of the last frames. Both canvases, each
// format, ended by a stop and by a quit.
TEST(ControlVivoReal, ElSonidoDeCadaGrabacionLlegaAlFinDeSuImagen) {
  struct Caso {
    const char* nombre;
    FormatoGrabacionVivo formato;
    bool salir;
  };
  const Caso casos[] = {{"mp4, detenida", FormatoGrabacionVivo::mp4, false},
                        {"mov, al salir", FormatoGrabacionVivo::mov, true},
                        {"mp4 fragmentado, detenida", FormatoGrabacionVivo::mp4Fragmentado, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    pruebas::CarpetaTemporal tmp("travia-control-fin-sonido");
    auto perfil = perfilEnVivo(tmp.ruta());
    perfil.video.horizontal.fps = 30;
    perfil.salida.formatoGrabacion = c.formato;
    Escenario s(perfil);
    s.control->noRevelarGrabaciones();
    s.control->iniciarGrabacion();
    ASSERT_TRUE(s.e.cola->esperarHasta([&] { return s.control->archivosGrabados().size() == 2u; }, 30));
    s.e.cola->esperarHasta([] { return false; }, 1.5);
    const auto archivos = s.control->archivosGrabados();
    if (!c.salir) s.control->detenerGrabacion();
    EXPECT_TRUE(s.control->detenerTodo().empty());
    for (const auto& a : archivos) pruebas::comprobarSonidoHastaElFin(a);
  }
}

constexpr const char* kSinTiempo = "no terminó en orden a tiempo";

// Runs only inside the child the next test starts: recording both canvases when the request to end comes,
// with its main queue busy for 5 s before it gets to end in order, longer than the request's own 3 s.
TEST(ControlVivoHijo, GrabaConLaColaPrincipalOcupadaAlPedirleTerminar) {
  const char* carpeta = std::getenv("TRAVIA_GRABA_HIJO");
  if (!carpeta) GTEST_SKIP() << "solo dentro del proceso al que se pide terminar";
  plataforma::bloquearSenalesTerminar();
  static std::atomic<bool> pedido{false};
  plataforma::vigilarSenalesTerminar([](int) { pedido = true; }, 3s, [] { std::fprintf(stderr, "%s\n", kSinTiempo); });
  Escenario s(perfilEnVivo(carpeta));
  s.control->noRevelarGrabaciones();
  s.control->iniciarGrabacion();
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return s.control->archivosGrabados().size() == 2u; }, 30));
  std::printf("listo\n");
  std::fflush(stdout);
  ASSERT_TRUE(s.e.cola->esperarHasta([] { return pedido.load(); }, 60));
  std::this_thread::sleep_for(5s);  // whatever keeps the main queue busy; the fault is that it is
  EXPECT_TRUE(s.control->detenerTodo().empty());
}

// Catches recordings cut by the end request while the main queue was busy: the time for finishing them was
// asked for only from the main queue, so the request's own 3 s ran out first and left the files fragmented.
TEST(ControlVivoReal, PedidoDeTerminarConLaColaPrincipalOcupadaDejaLasGrabacionesTerminadas) {
  pruebas::CarpetaTemporal tmp("travia-control-senal");
  const auto registro = tmp.ruta() / "salida.txt";
  pruebas::OpcionesProceso o;
  o.argumentos = {fs::read_symlink("/proc/self/exe").string(),
                  "--gtest_filter=ControlVivoHijo.GrabaConLaColaPrincipalOcupadaAlPedirleTerminar"};
  o.entorno = {{"TRAVIA_GRABA_HIJO", (tmp.ruta() / "grabaciones").string()}};
  o.salida = registro;
  auto hijo = pruebas::ProcesoHijo::lanzar(o);
  ASSERT_TRUE(hijo) << hijo.error();
  ASSERT_TRUE(
      pruebas::esperarQue([&] { return pruebas::leerArchivo(registro).find("listo") != std::string::npos; }, 60s))
      << pruebas::leerArchivo(registro);
  const auto codigo = hijo->terminar(60s);
  const auto salida = pruebas::leerArchivo(registro);
  ASSERT_TRUE(codigo.has_value()) << "still running 60 s after SIGTERM\n" << salida;
  EXPECT_EQ(*codigo, 0) << salida;
  EXPECT_EQ(salida.find(kSinTiempo), std::string::npos) << salida;
  std::vector<fs::path> archivos;
  for (const auto& e : fs::directory_iterator(tmp.ruta() / "grabaciones")) archivos.push_back(e.path());
  ASSERT_EQ(archivos.size(), 2u) << salida;
  for (const auto& a : archivos) {
    SCOPED_TRACE(a.string());
    const auto cajas = pruebas::cajasRaiz(a);
    EXPECT_NE(std::ranges::find(cajas, "moov"), cajas.end());
    EXPECT_EQ(std::ranges::find(cajas, "moof"), cajas.end()) << "left fragmented";
    pruebas::comprobarSonidoHastaElFin(a);
  }
}

// As the self-test asks, a finished recording is not revealed; pausing without recorders only flips the flag.
TEST(ControlVivoReal, BajoLaPruebaNoSeRevelaNada) {
  pruebas::CarpetaTemporal tmp("travia-control-prueba");
  Escenario s(perfilEnVivo(tmp.ruta()));
  s.control->alternarPausaGrabacion();
  EXPECT_TRUE(s.motor->estadoVivo().grabacionPausada);
  s.control->alternarPausaGrabacion();
  s.control->noRevelarGrabaciones();
  s.control->iniciarGrabacion();
  ASSERT_TRUE(s.motor->grabando());
  s.e.cola->esperarHasta([] { return false; }, 2.0);
  EXPECT_EQ(s.control->archivosGrabados().size(), 2u);
  s.control->detenerGrabacion();
  EXPECT_TRUE(s.control->detenerTodo().empty());
  s.e.cola->ejecutarPendientes();
  EXPECT_TRUE(s.revelados.empty());
}

// Records both canvases for a second and stops as the operator does, waiting until the files are finished;
// the files the recording opened, none when it did not open both.
std::vector<fs::path> grabarAmbosYDetener(Escenario& s) {
  s.control->iniciarGrabacion();
  EXPECT_TRUE(s.motor->grabando());
  if (!s.e.cola->esperarHasta([&] { return s.control->archivosGrabados().size() == 2u; }, 30)) return {};
  auto archivos = s.control->archivosGrabados();
  s.e.cola->esperarHasta([] { return false; }, 1.0);
  s.control->detenerGrabacion();
  EXPECT_TRUE(s.control->detenerTodo().empty());
  return archivos;
}

// Catches a finished recording that nothing on the desktop could show going unmentioned, and of two canvases'
// files only the last named: the operator is told each file's whole path.
TEST(ControlVivoReal, SinNavegadorDeArchivosElAvisoDiceDondeQuedo) {
  pruebas::CarpetaTemporal tmp("travia-control-sin-navegador");
  Escenario s(perfilEnVivo(tmp.ruta()));
  s.hayNavegadorArchivos = false;
  const auto archivos = grabarAmbosYDetener(s);
  ASSERT_EQ(archivos.size(), 2u);
  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return s.motor->aviso().has_value(); }, 10));
  EXPECT_EQ(*s.motor->aviso(), "La grabación se guardó en " + archivos[0].string() + "\nLa grabación se guardó en " +
                                   archivos[1].string());
}

// Catches the stop of a recording of both canvases showing only the vertical file in the file browser: both
// files go to it.
TEST(ControlVivoReal, AlDetenerSeMuestranLosArchivosDeAmbosLienzos) {
  pruebas::CarpetaTemporal tmp("travia-control-revelar");
  Escenario s(perfilEnVivo(tmp.ruta()));
  const auto archivos = grabarAmbosYDetener(s);
  ASSERT_EQ(archivos.size(), 2u);
  s.e.cola->ejecutarPendientes();
  EXPECT_EQ(s.revelados, archivos);
}

// A file time as the stop notice tells it (0:41).
std::string minutos(double segundos) {
  const auto total = static_cast<int>(segundos);
  return fmt::format("{}:{:02}", total / 60, total % 60);
}

// Runs only inside the child the next test starts in a mount namespace of its own: both canvases record onto
// a small disk of the parent's folder. "lleno": it fills within seconds; "sin sitio": nothing fits on it from
// the start; "un archivo": it takes one file only, so one canvas records while the other cannot, until the
// operator stops.
TEST(ControlVivoHijo, GrabaEnUnDiscoQueSeLlena) {
  const char* opciones = std::getenv("TRAVIA_DISCO_HIJO");
  const char* montaje = std::getenv("TRAVIA_DISCO_MONTAJE");
  const char* caso = std::getenv("TRAVIA_DISCO_CASO");
  if (!opciones || !montaje || !caso) GTEST_SKIP() << "solo dentro del proceso con su propio disco pequeño";
  // The parent's folder: the mount goes with this process's namespace, and the parent removes the folder.
  const fs::path carpeta = montaje;
  if (::mount("travia-prueba", carpeta.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opciones) != 0)
    GTEST_SKIP() << "no se puede montar un tmpfs: " << std::strerror(errno);
  const std::string_view c = caso;
  Escenario s(perfilEnVivo(carpeta));
  s.hayNavegadorArchivos = c == "un archivo";
  const std::string lienzos[] = {"Lienzo horizontal", "Lienzo vertical"};
  const std::string lleno = ": el disco está lleno";
  const std::string sinCrear = ": No se pudo crear la grabación «" + carpeta.string() + "/";
  const auto terminada = [&] {
    EXPECT_TRUE(s.control->detenerTodo().empty());
    EXPECT_TRUE(s.e.cola->esperarHasta([&] { return !s.control->terminandoGrabaciones(); }, 10));
    return *s.motor->aviso();
  };
  const auto lineas = [](const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream en(texto);
    for (std::string l; std::getline(en, l);) r.push_back(l);
    return r;
  };
  s.control->iniciarGrabacion();

  if (c == "un archivo") {
    ASSERT_TRUE(s.e.cola->esperarHasta(
        [&] {
          return s.control->archivosGrabados().size() == 1u &&
                 s.aviso().value_or("").find(": No se pudo grabar «" + carpeta.string()) != std::string::npos;
        },
        30))
        << s.motor->aviso().value_or("");
    const fs::path archivo = s.control->archivosGrabados()[0];
    const std::size_t entero = archivo.filename().string().ends_with(" horizontal.mp4") ? 0 : 1;
    s.e.cola->esperarHasta([] { return false; }, 1.5);
    EXPECT_TRUE(s.motor->grabando()) << "one canvas still records";
    s.control->detenerGrabacion();
    const auto aviso = lineas(terminada());
    // The notice names both: the cut one with its cause, and where the other one was saved.
    ASSERT_EQ(aviso.size(), 2u) << fmt::format("{}", fmt::join(aviso, "\n"));
    EXPECT_TRUE(aviso[0].starts_with(lienzos[1 - entero] + sinCrear) && aviso[0].ends_with(lleno)) << aviso[0];
    EXPECT_EQ(aviso[1], lienzos[entero] + ": La grabación se guardó en " + archivo.string());
    EXPECT_EQ(s.revelados, std::vector<fs::path>{archivo});
    const auto grabacion = s.control->archivosGrabacion();
    ASSERT_EQ(grabacion.size(), 1u);
    EXPECT_EQ(grabacion[0].ruta, archivo);
    EXPECT_EQ(grabacion[0].corte, std::nullopt);
    return;
  }

  ASSERT_TRUE(s.e.cola->esperarHasta([&] { return !s.motor->grabando(); }, 60))
      << "a recording that writes nothing more ends: " << s.motor->aviso().value_or("");
  const auto aviso = lineas(terminada());
  EXPECT_TRUE(s.revelados.empty()) << "a recording that ended by itself opens no file browser";
  ASSERT_EQ(aviso.size(), 2u) << fmt::format("{}", fmt::join(aviso, "\n"));
  for (const auto& l : aviso) EXPECT_TRUE(l.ends_with(lleno)) << l;
  const auto grabacion = s.control->archivosGrabacion();
  if (c == "sin sitio") {
    // Nothing recorded: told so, and no empty file left behind.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(aviso[i].starts_with(lienzos[i] + sinCrear)) << aviso[i];
    EXPECT_TRUE(grabacion.empty());
    EXPECT_TRUE(fs::is_empty(carpeta));
    return;
  }
  ASSERT_EQ(grabacion.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(grabacion[i].ruta.string());
    ASSERT_TRUE(grabacion[i].corte.has_value());
    ASSERT_TRUE(grabacion[i].corte->segundos.has_value());
    EXPECT_EQ(grabacion[i].corte->motivo(), "el disco está lleno");
    // Told as the file holds it, not as far as the picture handed to its writer reached.
    const auto duracion = pruebas::probar(
        {"-select_streams", "v", "-show_entries", "stream=duration", "-of", "csv=p=0"}, grabacion[i].ruta.string());
    ASSERT_FALSE(duracion.empty());
    const double guardado = std::stod(duracion);
    EXPECT_NEAR(*grabacion[i].corte->segundos, guardado, 0.1 + 1e-3);
    EXPECT_EQ(aviso[i], lienzos[i] + ": La grabación «" + grabacion[i].ruta.string() + "» se cortó a los " +
                            minutos(*grabacion[i].corte->segundos) + ": el disco está lleno");
    std::printf("%s: %.3f s guardados\n", grabacion[i].ruta.filename().c_str(), guardado);
  }
}

// Catches a recording cut by a full disk called saved after its stop with no word of the cut, one whose badge
// counts on while nothing is written any more, a cut told a second longer than its file holds, a recording that
// wrote nothing leaving an empty file, one that ended by itself opening the file browser while the show goes on,
// and the note of a file saved whole hiding the other canvas's cut.
TEST(ControlVivoReal, UnDiscoLlenoTerminaLaGrabacionYDiceDondeSeCorto) {
  if (!pruebas::montajesPropiosPosibles())
    GTEST_SKIP() << "sin un espacio de montajes propio no hay un disco que llenar";
  struct Caso {
    const char* caso;
    const char* opciones;  // both canvases together write about 120 kB a second
  };
  for (const Caso& c :
       {Caso{"lleno", "size=256k"}, Caso{"sin sitio", "size=4k"}, Caso{"un archivo", "size=8m,nr_inodes=2"}}) {
    SCOPED_TRACE(c.caso);
    pruebas::CarpetaTemporal tmp("travia-control-disco");
    pruebas::OpcionesProceso o;
    o.argumentos = pruebas::enMontajesPropios(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=ControlVivoHijo.GrabaEnUnDiscoQueSeLlena"});
    o.entorno = {{"TRAVIA_DISCO_HIJO", c.opciones},
                 {"TRAVIA_DISCO_MONTAJE", tmp.ruta().string()},
                 {"TRAVIA_DISCO_CASO", c.caso}};
    auto r = pruebas::ejecutarProceso(o, 180s);
    ASSERT_TRUE(r) << r.error();
    if (r->salida.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << r->salida;
    EXPECT_EQ(r->codigo, 0) << r->salida;
    EXPECT_NE(r->salida.find("[  PASSED  ] 1 test"), std::string::npos) << r->salida;
  }
}

}  // namespace
}  // namespace travia

/*
 * Builds the catalogue entries for the sources that capture something: screen, window,
 * application, system audio, camera and audio input. Small functions each make one settings row,
 * and the functions for the types combine them with an id, the permissions and the default values.
 * The screen types share one set of defaults and the same closing rows, so their settings use the
 * same keys. A row's key ties it to its default, to the conditions of other rows and, for some, to
 * the query behind the option lists.
 */
#include <utility>

#include "sources/FilasAjustesFuente.h"
#include "sources/TiposFuente.h"

namespace travia::detalle {

namespace {

using filas::con;
using V = ValorAjuste;

// Ties a row to the capture method: the row applies while "tipo" holds one of these texts. They
// must be spelled as the values in the method list of pantallaSistema.
CondicionAjusteCaptura siTipo(std::initializer_list<const char*> valores) {
  CondicionAjusteCaptura c{.clave = "tipo"};
  for (const char* v : valores) c.valores.push_back(V::texto(v));
  return c;
}

// The four crop rows differ only in key and label: whole pixels from 0 to 16384, typed rather than
// dragged. Their defaults of 0 cut nothing.
std::vector<DescripcionAjusteCaptura> filasRecorte() {
  const auto fila = [](const char* clave, const char* etiqueta) {
    return numeroPropComposicion(clave, etiqueta, 0, 16384, 1, "px", {.deslizador = false});
  };
  return {fila("recorte_izquierda", "Recortar a la izquierda"), fila("recorte_arriba", "Recortar arriba"),
          fila("recorte_derecha", "Recortar a la derecha"), fila("recorte_abajo", "Recortar abajo")};
}

// ejecutarAccion compares this key letter by letter; with another spelling the button would do
// nothing.
DescripcionAjusteCaptura filaReiniciar() { return filas::boton("reiniciar_captura", "Reiniciar captura"); }

// One dictionary for all the screen types, so it also holds keys that a given type has no row for:
// a display capture still carries "ventana" and "aplicacion". The application and title of a
// window have keys here but no row of their own. A new row shared by these types needs its default
// added here.
DiccionarioAjustes defectosPantalla() {
  return {
      {"recorte_izquierda", V::numero(0)},
      {"recorte_arriba", V::numero(0)},
      {"recorte_derecha", V::numero(0)},
      {"recorte_abajo", V::numero(0)},
      {"pantalla", V::texto("")},
      {"ventana", V::numero(0)},
      {"ventana_app", V::texto("")},
      {"ventana_titulo", V::texto("")},
      {"aplicacion", V::texto("")},
      {"mostrar_cursor", V::booleano(true)},
      {"ocultar_app", V::booleano(true)},
      {"mostrar_sombra", V::booleano(false)},
      {"mostrar_nombres_vacios", V::booleano(false)},
      {"mostrar_ocultas", V::booleano(false)},
      {"capturar_audio", V::booleano(false)},
      {"fps", V::numero(60)},
  };
}

// The screen-capture rows, identical wherever they are used.
DescripcionAjusteCaptura filaP() {
  // The fixed entry has the empty value, which is also the default of "pantalla", so a new source
  // starts on the main display.
  return filas::listaDinamica("pantalla", "Pantalla", OrigenOpcionesCaptura::pantallas,
                              {OpcionAjusteCaptura("", "Pantalla principal")});
}
DescripcionAjusteCaptura filaA() {
  return filas::listaDinamica("aplicacion", "Aplicación", OrigenOpcionesCaptura::aplicaciones);
}
DescripcionAjusteCaptura filaW() {
  // The default for this key is the number 0, not a text as for the display and the application.
  auto f = filas::listaDinamica("ventana", "Ventana", OrigenOpcionesCaptura::ventanas);
  f.ayuda = "Se recuerda la aplicación y el título para volver a encontrarla al reiniciar.";
  return f;
}
DescripcionAjusteCaptura filaV() {
  // opcionesAhora reads this key, and "mostrar_ocultas" below, into the query for the lists, so
  // the key and its boolean kind must stay in step with that function.
  return casillaPropComposicion("mostrar_nombres_vacios", "Mostrar ventanas con nombres vacíos");
}
DescripcionAjusteCaptura filaO() {
  return casillaPropComposicion("mostrar_ocultas", "Mostrar ventanas / aplicaciones ocultas y a pantalla completa");
}
DescripcionAjusteCaptura filaC() { return casillaPropComposicion("mostrar_cursor", "Mostrar cursor"); }
DescripcionAjusteCaptura filaH() {
  return casillaPropComposicion("ocultar_app", "Ocultar Quelmara Travia de la captura");
}
DescripcionAjusteCaptura filaS() {
  return casillaPropComposicion(
      "mostrar_sombra", "Mostrar sombra de la ventana",
      {.ayuda = "En X11 no tiene efecto: la sombra la dibuja el gestor de ventanas y no forma parte de la ventana."});
}
DescripcionAjusteCaptura filaU() {
  // The help covers two cases because the row is shared: captured applications, or the system's
  // audio when a display is captured.
  return casillaPropComposicion(
      "capturar_audio", "Capturar audio de la aplicación",
      {.ayuda = "Incluye el audio de la(s) aplicación(es) capturada(s) (en pantalla: el audio del sistema sin esta "
                "app)."});
}
DescripcionAjusteCaptura filaF() {
  // Typed, from 1 to 120 in steps of 1; the shared default of 60 lies inside that range.
  return numeroPropComposicion("fps", "Velocidad de fotogramas", 1, 120, 1, "fps", {.deslizador = false});
}

// Takes the rows by value and appends the four crop rows and then the restart button, which
// therefore comes last. The five rows of captura_pantalla become ten this way.
std::vector<DescripcionAjusteCaptura> conRecorteYReinicio(std::vector<DescripcionAjusteCaptura> filas) {
  for (auto& f : filasRecorte()) filas.push_back(std::move(f));
  filas.push_back(filaReiniciar());
  return filas;
}

// Offers the three capture methods in one source, with "tipo" choosing among them. It holds the
// rows of all the methods and lets the conditions pick: "ventana" brings the window list, both
// window filters and the shadow, while "aplicacion" brings the application, the display and the
// hidden-items filter. Cursor, audio, frame rate, crop and restart have no condition and apply to
// all three.
TipoFuenteCaptura pantallaSistema() {
  DiccionarioAjustes defectos = defectosPantalla();
  // The shared defaults have no "tipo", so it is added here; a new source starts on the display
  // method, with the application and window rows out of play.
  defectos.emplace("tipo", V::texto("pantalla"));
  auto metodo = listaPropComposicion("tipo", "Método",
                                     {{"pantalla", "Captura de pantalla"},
                                      {"ventana", "Captura de ventana"},
                                      {"aplicacion", "Captura de aplicación"}});
  return TipoFuenteCaptura{
      .id = "captura_pantalla_macos",
      .nombre = "Captura de pantalla del sistema",
      .icono = "rectangle.on.rectangle",
      .tieneVideo = true,
      .tieneAudio = true,
      .descripcion =
          "Captura una pantalla, una ventana o todas las ventanas de una aplicación (X11), con su audio "
          "si se pide.",
      .permisos = {PermisoCaptura::pantalla},
      .ajustesPorDefecto = std::move(defectos),
      .propiedades = conRecorteYReinicio({
          con(std::move(metodo), std::nullopt, true),
          con(filaP(), siTipo({"pantalla", "aplicacion"})),
          con(filaA(), siTipo({"aplicacion"})),
          con(filaW(), siTipo({"ventana"})),
          con(filaV(), siTipo({"ventana"}), true),
          con(filaO(), siTipo({"ventana", "aplicacion"}), true),
          filaC(),
          con(filaH(), siTipo({"pantalla"})),
          con(filaS(), siTipo({"ventana"})),
          filaU(),
          filaF(),
      }),
  };
}

// Makes a screen source whose method is fixed by its id. It has no "tipo" setting, so the rows
// passed in must not depend on siTipo. The crop rows and the restart button are added here and
// should not be in the list given.
TipoFuenteCaptura pantallaFija(const char* id, const char* nombre, const char* icono, const char* descripcion,
                               std::vector<DescripcionAjusteCaptura> filas) {
  return TipoFuenteCaptura{
      .id = id,
      .nombre = nombre,
      .icono = icono,
      .tieneVideo = true,
      .tieneAudio = true,
      .descripcion = descripcion,
      .permisos = {PermisoCaptura::pantalla},
      .ajustesPorDefecto = defectosPantalla(),
      .propiedades = conRecorteYReinicio(std::move(filas)),
  };
}

// Has audio but no picture, so it takes neither the crop rows nor the shared defaults. It asks for
// the screen permission, whose purpose text also covers the audio of applications. With no
// "mostrar_ocultas" among its settings, the application list is asked for without hidden ones.
TipoFuenteCaptura audioAplicacion() {
  return TipoFuenteCaptura{
      .id = "captura_audio_aplicacion",
      .nombre = "Captura de audio de aplicación",
      .icono = "app.connected.to.app.below.fill",
      .tieneVideo = false,
      .tieneAudio = true,
      .descripcion = "Captura solo el audio de una aplicación (PulseAudio).",
      .permisos = {PermisoCaptura::pantalla},
      .ajustesPorDefecto = {{"aplicacion", V::texto("")}},
      .propiedades = {filaA(), filaReiniciar()},
  };
}

// There is nothing to pick, since it takes the whole system's sound; the one choice is whether
// this app's own sound is left out, which is on by default. It falls under the screen permission
// too.
TipoFuenteCaptura salidaAudio() {
  return TipoFuenteCaptura{
      .id = "captura_salida_audio",
      .nombre = "Captura de salida de audio",
      .icono = "speaker.wave.2",
      .tieneVideo = false,
      .tieneAudio = true,
      .descripcion = "Captura todo el audio del sistema (lo que suena en el equipo), sin el de esta app.",
      .permisos = {PermisoCaptura::pantalla},
      .ajustesPorDefecto = {{"excluir_app", V::booleano(true)}},
      .propiedades = {casillaPropComposicion("excluir_app", "No capturar el audio de Quelmara Travia",
                                             {.ayuda = "Evita el eco al monitorear el audio de la transmisión."}),
                      filaReiniciar()},
  };
}

// Offers two ways to set the picture: a preset, or a resolution with its frame rate. With the
// default usar_preajuste = true only the preset row applies, starting at "alta"; switching it off
// brings in the other two. The device and the resolution feed the queries of the lists: with
// "1280x720" chosen, that text goes into the question for the frame rates. There is no restart row
// here.
TipoFuenteCaptura camara() {
  // Both branches use the same key with opposite values, so the preset and the manual rows are
  // never in play together.
  const auto siPreajuste = [](bool v) { return siPropComposicion("usar_preajuste", V::booleano(v)); };
  return TipoFuenteCaptura{
      .id = "dispositivo_captura_video",
      .nombre = "Dispositivo de captura de video",
      .icono = "web.camera",
      .tieneVideo = true,
      .tieneAudio = true,
      .descripcion = "Cámara web o tarjeta de captura (V4L2), con su audio si lo trae.",
      .permisos = {PermisoCaptura::camara},
      .ajustesPorDefecto = {{"dispositivo", V::texto("")},
                            {"usar_preajuste", V::booleano(true)},
                            {"preajuste", V::texto("alta")},
                            {"resolucion", V::texto("")},
                            {"fps", V::numero(30)},
                            {"activar_audio", V::booleano(true)}},
      .propiedades =
          {
              con(filas::listaDinamica("dispositivo", "Dispositivo", OrigenOpcionesCaptura::camaras,
                                       {OpcionAjusteCaptura("", "Por defecto")}),
                  std::nullopt, true),
              casillaPropComposicion("usar_preajuste", "Usar preajustes"),
              con(filas::listaDinamica("preajuste", "Preajuste", OrigenOpcionesCaptura::preajustesCamara),
                  siPreajuste(true)),
              con(filas::listaDinamica("resolucion", "Resolución", OrigenOpcionesCaptura::resolucionesCamara),
                  siPreajuste(false), true),
              con(filas::listaDinamica("fps", "Velocidad de fotogramas", OrigenOpcionesCaptura::fpsCamara),
                  siPreajuste(false)),
              casillaPropComposicion("activar_audio", "Activar audio si es compatible con el dispositivo"),
          },
  };
}

// The audio input works by device and channel choice. The empty device is the fixed "Por defecto"
// entry, and "automatico" is the starting channel mode, in which the channel number plays no part.
TipoFuenteCaptura entradaAudio() {
  return TipoFuenteCaptura{
      .id = "captura_entrada_audio",
      .nombre = "Captura de entrada de audio",
      .icono = "mic",
      .tieneVideo = false,
      .tieneAudio = true,
      .descripcion = "Micrófono o interfaz de audio (por UID del dispositivo), con elección de canales.",
      .permisos = {PermisoCaptura::microfono},
      .ajustesPorDefecto = {{"dispositivo", V::texto("")},
                            {"canales", V::texto("automatico")},
                            {"canal", V::numero(1)}},
      .propiedades =
          {
              filas::listaDinamica("dispositivo", "Dispositivo", OrigenOpcionesCaptura::microfonos,
                                   {OpcionAjusteCaptura("", "Por defecto")}),
              listaPropComposicion("canales", "Canales",
                                   {{"automatico", "Predeterminado (canales 1 y 2)"},
                                    {"mono", "Mono (mezcla de todos los canales)"},
                                    {"mezcla", "Habilitar mezcla de canales (todos a estéreo)"},
                                    {"canal", "Un canal del dispositivo (mono)"},
                                    {"par", "Par de canales del dispositivo (estéreo)"}}),
              numeroPropComposicion("canal", "Canal de dispositivo", 1, 64, 1, std::nullopt,
                                    {.deslizador = false,
                                     .ayuda = "Para «par» es el primer canal del par (p. ej. 3 = canales 3 y 4).",
                                     .si = siPropComposicion("canales", V::texto("canal"), V::texto("par"))}),
          },
  };
}

}  // namespace

// Returns the types in the order they are added: the combined screen source, the three with a
// fixed method, the two that take only audio, then the camera and the audio input.
std::vector<TipoFuenteCaptura> tiposCaptura() {
  std::vector<TipoFuenteCaptura> t;
  t.push_back(pantallaSistema());
  t.push_back(pantallaFija("captura_pantalla", "Captura de pantalla", "display",
                           "Captura una pantalla completa (con o sin cursor), con recorte y sin mostrar esta app.",
                           {filaP(), filaC(), filaH(), filaU(), filaF()}));
  // The filters carry no condition here, because this source captures a window and nothing else;
  // in pantallaSistema the same rows depend on the method.
  t.push_back(pantallaFija("captura_ventana", "Captura de ventana", "macwindow",
                           "Captura una sola ventana, aunque esté detrás de otras.",
                           {filaW(), con(filaV(), std::nullopt, true), con(filaO(), std::nullopt, true), filaC(),
                            filaS(), filaU(), filaF()}));
  // Needs both lists: the application says whose windows are taken and the display says where.
  t.push_back(pantallaFija("captura_aplicacion", "Captura de aplicación", "app.badge",
                           "Captura todas las ventanas de una aplicación en una pantalla.",
                           {filaA(), filaP(), con(filaO(), std::nullopt, true), filaC(), filaU(), filaF()}));
  t.push_back(audioAplicacion());
  t.push_back(salidaAudio());
  t.push_back(camara());
  t.push_back(entradaAudio());
  return t;
}

}  // namespace travia::detalle

/*
 * Pins the catalogue of capture source types to literal tables: ids in menu order, file
 * extensions, visible rows, defaults, translated texts and the constructors registered by id. Two
 * helpers carry much of the work: fila finds a type by id, and visibles lists the row keys shown
 * for given settings. Expected values are written out here instead of being taken from the
 * catalogue, so a change there has to be repeated here. The tests read one shared catalogue, and
 * the last one also changes its registered constructors, which it puts back before it ends.
 */
#include "sources/CatalogoFuentes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "sources/FuenteCapturaBase.h"
#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

using V = ValorAjuste;

// The keys of the rows the editor shows for these settings over the type's defaults.
std::vector<std::string> visibles(const TipoFuenteCaptura& t, const DiccionarioAjustes& ajustes) {
  // Keys come out in row order, so callers compare the order of the form as well as its contents.
  // A row without a condition is always listed; one with a condition is judged on the given
  // settings together with the type's defaults.
  std::vector<std::string> claves;
  for (const auto& fila : t.propiedades) {
    if (!fila.visibleSi || fila.visibleSi->seCumple(ajustes, t.ajustesPorDefecto)) claves.push_back(fila.clave);
  }
  return claves;
}

const TipoFuenteCaptura& fila(std::string_view id) {
  const TipoFuenteCaptura* t = CatalogoFuentes::tipo(id);
  // The fatal ASSERT form works only in functions that return void, and this one returns a
  // reference, so it uses EXPECT. Pass ids the catalogue lists; the id is printed when the lookup
  // fails.
  EXPECT_NE(t, nullptr) << id;
  return *t;
}

// Types are compared by position, so moving one in the menu fails here just as renaming it does.
// The table also fixes which permissions each type asks for; an empty list means it asks for none.
TEST(CatalogoFuentes, QuinceTiposEnElOrdenDelMenu) {
  using P = PermisoCaptura;
  struct Esperado {
    std::string_view id, nombre, icono;
    bool video, audio;
    std::vector<PermisoCaptura> permisos;
  };
  const Esperado esperados[] = {
      {"captura_pantalla_macos",
       "Captura de pantalla del sistema",
       "rectangle.on.rectangle",
       true,
       true,
       {P::pantalla}},
      {"captura_pantalla", "Captura de pantalla", "display", true, true, {P::pantalla}},
      {"captura_ventana", "Captura de ventana", "macwindow", true, true, {P::pantalla}},
      {"captura_aplicacion", "Captura de aplicación", "app.badge", true, true, {P::pantalla}},
      {"captura_audio_aplicacion",
       "Captura de audio de aplicación",
       "app.connected.to.app.below.fill",
       false,
       true,
       {P::pantalla}},
      {"captura_salida_audio", "Captura de salida de audio", "speaker.wave.2", false, true, {P::pantalla}},
      {"dispositivo_captura_video", "Dispositivo de captura de video", "web.camera", true, true, {P::camara}},
      {"captura_entrada_audio", "Captura de entrada de audio", "mic", false, true, {P::microfono}},
      {"fuente_multimedia", "Fuente multimedia", "play.rectangle", true, true, {}},
      {"fuente_lista_reproduccion", "Lista de reproducción", "music.note.list", true, true, {}},
      {"imagen", "Imagen", "photo", true, false, {}},
      {"presentacion_imagenes", "Presentación de imágenes", "photo.on.rectangle.angled", true, false, {}},
      {"fuente_color", "Fuente de color", "paintpalette", true, false, {}},
      {"texto", "Texto", "textformat", true, false, {}},
      {"navegador", "Navegador", "globe", true, false, {}},
  };
  const auto& tipos = CatalogoFuentes::tipos();
  // Fatal on purpose: the loop below runs to tipos.size() and indexes esperados with it, so a
  // longer catalogue would read past the end of the table.
  ASSERT_EQ(tipos.size(), std::size(esperados));
  // Compares addresses, not contents: two calls must hand out the same list, or pointers from
  // tipo() would not match its elements.
  EXPECT_EQ(&tipos, &CatalogoFuentes::tipos()) << "built once";
  for (std::size_t i = 0; i < tipos.size(); ++i) {
    const auto& e = esperados[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(tipos[i].id, e.id);
    EXPECT_EQ(tipos[i].nombre, e.nombre);
    EXPECT_EQ(tipos[i].icono, e.icono);
    EXPECT_EQ(tipos[i].tieneVideo, e.video);
    EXPECT_EQ(tipos[i].tieneAudio, e.audio);
    EXPECT_EQ(tipos[i].permisos, e.permisos);
    EXPECT_FALSE(tipos[i].descripcion.empty());
    // The lookup has to return the listed element itself, not an equal copy.
    EXPECT_EQ(CatalogoFuentes::tipo(e.id), &tipos[i]);
  }
  // Same order as esperados, because the loop after it pairs the two by index: constantes[6] is
  // dispositivoVideo and must equal "dispositivo_captura_video". A new type needs its entry at the
  // same position in both arrays.
  const std::string_view constantes[] = {CatalogoFuentes::capturaPantallaSistema,
                                         CatalogoFuentes::capturaPantalla,
                                         CatalogoFuentes::capturaVentana,
                                         CatalogoFuentes::capturaAplicacion,
                                         CatalogoFuentes::capturaAudioAplicacion,
                                         CatalogoFuentes::capturaSalidaAudio,
                                         CatalogoFuentes::dispositivoVideo,
                                         CatalogoFuentes::entradaAudio,
                                         CatalogoFuentes::multimedia,
                                         CatalogoFuentes::listaReproduccion,
                                         CatalogoFuentes::imagen,
                                         CatalogoFuentes::presentacion,
                                         CatalogoFuentes::color,
                                         CatalogoFuentes::texto,
                                         CatalogoFuentes::navegador};
  for (std::size_t i = 0; i < std::size(constantes); ++i) EXPECT_EQ(constantes[i], esperados[i].id);
}

// Lookup compares ids exactly, with no folding of case, trimming or swapping of hyphens for
// underscores. The near misses cover one capital, all capitals, a trailing space, a hyphen and the
// empty text; "escena" is simply not a listed type.
TEST(CatalogoFuentes, BusquedaExactaPorId) {
  for (const char* id :
       {"", "Captura_pantalla_macos", "CAPTURA_PANTALLA_MACOS", "captura_pantalla_macos ", "escena", "fuente-color"}) {
    // The quotes in the message make an empty id or a trailing space visible when the check fails.
    EXPECT_EQ(CatalogoFuentes::tipo(id), nullptr) << "'" << id << "'";
  }
  EXPECT_EQ(CatalogoFuentes::tipo("captura_pantalla_macos"), &CatalogoFuentes::tipos().front());
}

// Checks the extensions twice, in the pickers' controls and in the catalogue's constants, so a
// list changed in just one of the two places still fails.
TEST(CatalogoFuentes, ExtensionesYHojaDeEstiloPorDefecto) {
  const std::vector<std::string> video{"mp4", "m4v",  "mov", "mkv", "ts",  "mts", "m2ts",
                                       "avi", "webm", "flv", "3gp", "mpg", "mpeg"};
  const std::vector<std::string> audio{"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf", "flac", "ogg", "opus", "alac"};
  const std::vector<std::string> imagen{"png",  "jpg",  "jpeg", "gif",  "bmp", "tif",
                                        "tiff", "heic", "heif", "webp", "tga"};
  // Media pickers take the video extensions followed by the audio ones, 13 + 11 = 24. The order
  // counts, because vectors are compared element by element.
  std::vector<std::string> medios = video;
  medios.insert(medios.end(), audio.begin(), audio.end());

  // What the pickers of each type accept, as the operator meets it.
  const auto extensiones = [](std::string_view tipo, std::string_view clave) -> std::vector<std::string> {
    // Two kinds of control carry extensions, a single file and a list of files. A key that is
    // missing, or whose row has another kind of control, ends in an empty list, which then fails
    // against the non-empty expectations below.
    for (const auto& f : fila(tipo).propiedades) {
      if (f.clave != clave) continue;
      if (const auto* a = f.control.como<ControlAjusteCaptura::Archivo>()) return a->extensiones;
      if (const auto* l = f.control.como<ControlAjusteCaptura::ListaArchivos>()) return l->extensiones;
    }
    return {};
  };
  EXPECT_EQ(extensiones("fuente_multimedia", "archivo"), medios);
  EXPECT_EQ(medios.size(), 24U);
  EXPECT_EQ(extensiones("fuente_lista_reproduccion", "lista"), medios);
  EXPECT_EQ(extensiones("imagen", "archivo"), imagen);
  EXPECT_EQ(extensiones("presentacion_imagenes", "archivos"), imagen);
  EXPECT_EQ(extensiones("texto", "archivo_texto"), std::vector<std::string>{"txt"});
  // The extra parentheses keep the comma between the two texts from splitting the macro's
  // arguments.
  EXPECT_EQ(extensiones("navegador", "archivo"), (std::vector<std::string>{"html", "htm"}));

  // The constants are copied into vectors of strings so that they can be compared with the
  // expected lists.
  EXPECT_EQ(
      std::vector<std::string>(CatalogoFuentes::extensionesVideo.begin(), CatalogoFuentes::extensionesVideo.end()),
      video);
  EXPECT_EQ(
      std::vector<std::string>(CatalogoFuentes::extensionesAudio.begin(), CatalogoFuentes::extensionesAudio.end()),
      audio);
  EXPECT_EQ(
      std::vector<std::string>(CatalogoFuentes::extensionesImagen.begin(), CatalogoFuentes::extensionesImagen.end()),
      imagen);
  EXPECT_EQ(CatalogoFuentes::cssNavegadorPorDefecto,
            "body { background-color: rgba(0, 0, 0, 0); margin: 0px auto; overflow: hidden; }");
  // The line above fixes the text of the constant; this one makes sure a new browser source starts
  // with that same text.
  EXPECT_EQ(textoCaptura(fila("navegador").ajustesPorDefecto, "css"), CatalogoFuentes::cssNavegadorPorDefecto);
}

// Runs the row conditions of the types that have them, and of several whose rows stay fixed. Each
// case gives just the settings that differ from the defaults, so an empty set stands for a source
// as first created.
TEST(CatalogoFuentes, FilasVisiblesSegunLosAjustes) {
  struct Caso {
    const char* que;
    std::string_view tipo;
    DiccionarioAjustes ajustes;
    std::vector<std::string> visibles;
  };
  // These five rows close the form of the screen, window and application captures, so their cases
  // share them.
  const std::vector<std::string> recorteYReinicio{"recorte_izquierda", "recorte_arriba", "recorte_derecha",
                                                  "recorte_abajo", "reiniciar_captura"};
  // The first list is taken by value, so appending changes a copy and recorteYReinicio can serve
  // several cases. The first case joins 6 keys to these 5 and expects 11.
  const auto con = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Conditions look at settings, not at whether another row is shown. With modo_registro_chat true
  // and desde_archivo left at its default, lineas_chat appears although the modo_registro_chat row
  // itself stays hidden. The fixed screen type likewise keeps its pantalla row when given a tipo
  // of "ventana", while the system capture changes rows on that same setting. For audio input,
  // canal appears for both "canal" and "par" and stays hidden for "mono", "mezcla" and the
  // default.
  const Caso casos[] = {
      {"a new system capture captures a screen",
       "captura_pantalla_macos",
       {},
       con({"tipo", "pantalla", "mostrar_cursor", "ocultar_app", "capturar_audio", "fps"}, recorteYReinicio)},
      {"window mode",
       "captura_pantalla_macos",
       {{"tipo", V::texto("ventana")}},
       con({"tipo", "ventana", "mostrar_nombres_vacios", "mostrar_ocultas", "mostrar_cursor", "mostrar_sombra",
            "capturar_audio", "fps"},
           recorteYReinicio)},
      {"application mode",
       "captura_pantalla_macos",
       {{"tipo", V::texto("aplicacion")}},
       con({"tipo", "pantalla", "aplicacion", "mostrar_ocultas", "mostrar_cursor", "capturar_audio", "fps"},
           recorteYReinicio)},
      {"fixed screen type",
       "captura_pantalla",
       {{"tipo", V::texto("ventana")}},
       con({"pantalla", "mostrar_cursor", "ocultar_app", "capturar_audio", "fps"}, recorteYReinicio)},
      {"fixed window type",
       "captura_ventana",
       {},
       con({"ventana", "mostrar_nombres_vacios", "mostrar_ocultas", "mostrar_cursor", "mostrar_sombra",
            "capturar_audio", "fps"},
           recorteYReinicio)},
      {"fixed application type",
       "captura_aplicacion",
       {},
       con({"aplicacion", "pantalla", "mostrar_ocultas", "mostrar_cursor", "capturar_audio", "fps"}, recorteYReinicio)},
      {"application audio", "captura_audio_aplicacion", {}, {"aplicacion", "reiniciar_captura"}},
      {"system audio", "captura_salida_audio", {}, {"excluir_app", "reiniciar_captura"}},
      {"camera with presets",
       "dispositivo_captura_video",
       {},
       {"dispositivo", "usar_preajuste", "preajuste", "activar_audio"}},
      {"camera without presets",
       "dispositivo_captura_video",
       {{"usar_preajuste", V::booleano(false)}},
       {"dispositivo", "usar_preajuste", "resolucion", "fps", "activar_audio"}},
      {"input automatic", "captura_entrada_audio", {}, {"dispositivo", "canales"}},
      {"input mono", "captura_entrada_audio", {{"canales", V::texto("mono")}}, {"dispositivo", "canales"}},
      {"input mix", "captura_entrada_audio", {{"canales", V::texto("mezcla")}}, {"dispositivo", "canales"}},
      {"input one channel",
       "captura_entrada_audio",
       {{"canales", V::texto("canal")}},
       {"dispositivo", "canales", "canal"}},
      {"input pair", "captura_entrada_audio", {{"canales", V::texto("par")}}, {"dispositivo", "canales", "canal"}},
      {"media file",
       "fuente_multimedia",
       {},
       {"archivo_local", "archivo", "bucle", "reiniciar_al_activar", "velocidad", "limpiar_al_terminar",
        "cerrar_inactivo"}},
      {"media address",
       "fuente_multimedia",
       {{"archivo_local", V::booleano(false)}},
       {"archivo_local", "entrada", "bucle", "reiniciar_al_activar", "velocidad", "limpiar_al_terminar",
        "cerrar_inactivo"}},
      {"new text",
       "texto",
       {},
       {"fuente", "tamano_fuente", "negrita", "cursiva", "subrayado", "tachado", "desde_archivo", "texto", "color1",
        "color2", "alineacion", "contorno", "sombra", "color_fondo", "ancho_personalizado", "ajuste_linea",
        "antialias"}},
      {"chat lines follow only the chat mode",
       "texto",
       {{"modo_registro_chat", V::booleano(true)}},
       {"fuente", "tamano_fuente", "negrita", "cursiva", "subrayado", "tachado", "desde_archivo", "texto",
        "lineas_chat", "color1", "color2", "alineacion", "contorno", "sombra", "color_fondo", "ancho_personalizado",
        "ajuste_linea", "antialias"}},
      {"text from a file with outline and shadow",
       "texto",
       {{"desde_archivo", V::booleano(true)}, {"contorno", V::booleano(true)}, {"sombra", V::booleano(true)}},
       {"fuente",
        "tamano_fuente",
        "negrita",
        "cursiva",
        "subrayado",
        "tachado",
        "desde_archivo",
        "archivo_texto",
        "modo_registro_chat",
        "color1",
        "color2",
        "alineacion",
        "contorno",
        "tamano_contorno",
        "color_contorno",
        "sombra",
        "color_sombra",
        "desplazamiento_sombra",
        "color_fondo",
        "ancho_personalizado",
        "ajuste_linea",
        "antialias"}},
      {"slideshow in a loop",
       "presentacion_imagenes",
       {},
       {"comportamiento", "modo_diapositivas", "transicion", "tiempo_diapositiva", "velocidad_transicion",
        "modo_reproduccion", "tamano", "archivos"}},
      {"slideshow once",
       "presentacion_imagenes",
       {{"modo_reproduccion", V::texto("una_vez")}},
       {"comportamiento", "modo_diapositivas", "transicion", "tiempo_diapositiva", "velocidad_transicion",
        "modo_reproduccion", "ocultar_al_terminar", "tamano", "archivos"}},
      {"web page by address",
       "navegador",
       {},
       {"archivo_local", "url", "ancho", "alto", "fps_personalizado", "css", "apagar_no_visible",
        "actualizar_al_activar", "actualizar_cache"}},
      {"local page at its own rate",
       "navegador",
       {{"archivo_local", V::booleano(true)}, {"fps_personalizado", V::booleano(true)}},
       {"archivo_local", "archivo", "ancho", "alto", "fps_personalizado", "fps", "css", "apagar_no_visible",
        "actualizar_al_activar", "actualizar_cache"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    // Compares whole lists, so an extra row, a missing one and a misplaced one each fail, with the
    // case's description in the trace.
    EXPECT_EQ(visibles(fila(c.tipo), c.ajustes), c.visibles);
  }
}

// Lists the rows marked to reload the option lists. For the system capture these are the mode and
// the two filters on what is listed, while the fixed screen type has none.
TEST(CatalogoFuentes, FilasQueRecarganLasListas) {
  const auto recargan = [](std::string_view tipo) {
    std::vector<std::string> salida;
    for (const auto& f : fila(tipo).propiedades) {
      if (f.recargaListas) salida.push_back(f.clave);
    }
    return salida;
  };
  EXPECT_EQ(recargan("captura_pantalla_macos"),
            (std::vector<std::string>{"tipo", "mostrar_nombres_vacios", "mostrar_ocultas"}));
  EXPECT_EQ(recargan("captura_pantalla"), std::vector<std::string>{});
  EXPECT_EQ(recargan("captura_ventana"), (std::vector<std::string>{"mostrar_nombres_vacios", "mostrar_ocultas"}));
  EXPECT_EQ(recargan("captura_aplicacion"), std::vector<std::string>{"mostrar_ocultas"});
  EXPECT_EQ(recargan("dispositivo_captura_video"), (std::vector<std::string>{"dispositivo", "resolucion"}));
  // Index 7 is captura_entrada_audio in the menu order fixed by the first test, the type right
  // after the camera. From there to the end no row reloads. A type inserted earlier in the menu
  // shifts this start, so the index has to move with it.
  for (std::size_t i = 7; i < CatalogoFuentes::tipos().size(); ++i) {
    EXPECT_EQ(recargan(CatalogoFuentes::tipos()[i].id), std::vector<std::string>{}) << CatalogoFuentes::tipos()[i].id;
  }
}

// Ties each type's rows to its defaults, first by their counts, then key by key, and last by a few
// chosen values.
TEST(CatalogoFuentes, AjustesPorDefectoYFilas) {
  struct Caso {
    std::string_view tipo;
    std::size_t ajustes, filas;
  };
  // The two counts need not match. captura_pantalla has 16 defaults for 10 rows, so some defaults
  // have no row of their own. navegador has 10 defaults for 11 rows, which works because a button
  // has no default.
  for (const Caso c :
       {Caso{"captura_pantalla_macos", 17, 16}, Caso{"captura_pantalla", 16, 10}, Caso{"captura_ventana", 16, 12},
        Caso{"captura_aplicacion", 16, 11}, Caso{"captura_audio_aplicacion", 1, 2}, Caso{"captura_salida_audio", 1, 2},
        Caso{"dispositivo_captura_video", 6, 6}, Caso{"captura_entrada_audio", 3, 3}, Caso{"fuente_multimedia", 8, 8},
        Caso{"fuente_lista_reproduccion", 5, 5}, Caso{"imagen", 2, 2}, Caso{"presentacion_imagenes", 9, 9},
        Caso{"fuente_color", 3, 3}, Caso{"texto", 24, 24}, Caso{"navegador", 10, 11}}) {
    SCOPED_TRACE(c.tipo);
    const auto& t = fila(c.tipo);
    EXPECT_EQ(t.ajustesPorDefecto.size(), c.ajustes);
    EXPECT_EQ(t.propiedades.size(), c.filas);
    std::set<std::string> vistas;
    for (const auto& f : t.propiedades) {
      // insert reports false in second when the key was already there. Settings are stored by key,
      // so two rows with the same key would edit the same value.
      EXPECT_TRUE(vistas.insert(f.clave).second) << "repeated row " << f.clave;
      // A row without a default would show a control the source never reads as designed.
      const bool esBoton = f.control.como<ControlAjusteCaptura::Boton>() != nullptr;
      // Two booleans that must differ: a button must have no default, and a row with any other
      // control must have one.
      EXPECT_NE(esBoton, t.ajustesPorDefecto.contains(f.clave)) << f.clave;
      // A new source may hold nothing for the key a condition looks at, so the condition is judged
      // on the default, and that default has to exist. The camera's rows that depend on
      // usar_preajuste are one example.
      if (f.visibleSi) {
        EXPECT_TRUE(t.ajustesPorDefecto.contains(f.visibleSi->clave)) << f.clave;
      }
    }
  }
  // The at calls throw on a missing key, which the test framework reports as a failure. The values
  // are compared with their kind, so a number is expected as V::numero and an option as V::texto.
  const auto& pantalla = fila("captura_pantalla_macos").ajustesPorDefecto;
  EXPECT_EQ(pantalla.at("tipo"), V::texto("pantalla"));
  EXPECT_EQ(pantalla.at("ventana"), V::numero(0));
  EXPECT_EQ(pantalla.at("mostrar_cursor"), V::booleano(true));
  EXPECT_EQ(pantalla.at("fps"), V::numero(60));
  EXPECT_EQ(fila("fuente_color").ajustesPorDefecto.at("color"), V::color(0xFFD1D1D1u));
  EXPECT_EQ(fila("texto").ajustesPorDefecto.at("color_sombra"), V::color(0xB0000000u));
  EXPECT_EQ(fila("dispositivo_captura_video").ajustesPorDefecto.at("preajuste"), V::texto("alta"));
  EXPECT_EQ(fila("captura_entrada_audio").ajustesPorDefecto.at("canales"), V::texto("automatico"));
  // The same key has a different default in each of these two types, so a value shared between
  // their tables would fail one of the two checks.
  EXPECT_EQ(fila("fuente_lista_reproduccion").ajustesPorDefecto.at("comportamiento"), V::texto("detener_reiniciar"));
  EXPECT_EQ(fila("presentacion_imagenes").ajustesPorDefecto.at("comportamiento"), V::texto("siempre"));
}

// Every text the operator reads from the catalogue: names, descriptions,
// labels, help texts, units and option labels.
std::vector<std::string> textosVisibles() {
  // A text added to the catalogue in a new place, such as another kind of control with its own
  // labels, has to be collected here too, or the test below does not see it.
  std::vector<std::string> textos;
  for (const auto& t : CatalogoFuentes::tipos()) {
    textos.push_back(t.nombre);
    textos.push_back(t.descripcion);
    for (const auto& f : t.propiedades) {
      textos.push_back(f.etiqueta);
      // Help and units are optional, so just those present are collected.
      if (f.ayuda) textos.push_back(*f.ayuda);
      if (const auto* n = f.control.como<ControlAjusteCaptura::Numero>(); n && n->unidad) textos.push_back(*n->unidad);
      if (const auto* l = f.control.como<ControlAjusteCaptura::Lista>()) {
        for (const auto& o : l->opciones) textos.push_back(o.etiqueta);
      }
      // A dynamic list has its fixed options in the catalogue and gets the others from its origin
      // at run time, so the fixed ones are what can be checked here.
      if (const auto* d = f.control.como<ControlAjusteCaptura::ListaDinamica>()) {
        for (const auto& o : d->opcionesFijas) textos.push_back(o.etiqueta);
      }
    }
  }
  return textos;
}

// Each visible text must avoid a few platform names and have an entry in the English table, where
// the Spanish text itself is the key. Rewording a text in the catalogue therefore means renaming
// its key in the table as well.
TEST(CatalogoFuentes, TextosSinNombresDeOtraPlataformaYConTraduccion) {
  std::ifstream archivo(pruebas::carpetaFuentes() / "resources" / "idiomas" / "en.json");
  // parse throws when the file is missing or malformed, so the test fails instead of going on with
  // an empty table.
  const auto tabla = nlohmann::json::parse(archivo);
  for (const std::string& texto : textosVisibles()) {
    SCOPED_TRACE(texto);
    // The search is for a piece of text and respects case, so a longer word that contains "Mac"
    // fails too.
    for (const char* ajeno : {"Mac", "ScreenCaptureKit", "AVFoundation", "Continuity", "WebKit"}) {
      EXPECT_EQ(texto.find(ajeno), std::string::npos) << ajeno;
    }
    // Sizes such as "1920x1080" and units read the same in English.
    const bool neutro =
        std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return std::isalpha(c) == 0 || c == 'x'; }) ||
        texto == "px" || texto == "pt" || texto == "ms" || texto == "fps";
    // "1920x1080" has no letter but x and needs no entry, while "Imagen" has others and must have
    // one. An empty text also counts as neutral, because all_of holds on an empty range.
    if (!neutro) {
      EXPECT_TRUE(tabla.contains(texto)) << "no English entry";
    }
  }
}

// A source type whose constructor the test controls; it records its calls.
class FuenteFabricada final : public FuenteCapturaBase {
 public:
  using FuenteCapturaBase::FuenteCapturaBase;
};

// Follows one type through the registry: a recording constructor goes in, wrong ids must not reach
// it, the right id must reach it once, and an empty constructor then takes it out. The registry
// outlives the test, which is why the earlier constructor is saved.
TEST(CatalogoFuentes, FabricaPorIdExactoConSuRegistro) {
  // Later source types register their own constructors: keep and restore whatever is there.
  const ConstructorFuente previo = CatalogoFuentes::constructorRegistrado(CatalogoFuentes::color);
  int llamadas = 0;
  std::string tipoRecibido;
  DiccionarioAjustes ajustesRecibidos;
  ASSERT_TRUE(CatalogoFuentes::registrarConstructor(CatalogoFuentes::color,
                                                    [&](const std::string& tipo, const DiccionarioAjustes& ajustes) {
                                                      // The lambda refers to this test's local variables,
                                                      // so it must be out of the registry before they go.
                                                      // The two registrations at the end replace it.
                                                      ++llamadas;
                                                      tipoRecibido = tipo;
                                                      ajustesRecibidos = ajustes;
                                                      return std::make_shared<FuenteFabricada>(tipo, ajustes);
                                                    }));

  // One key that the type has a default for and one that it does not know, to follow both through
  // creation.
  const DiccionarioAjustes dados{{"ancho", V::numero(640)}, {"extra", V::texto("x")}};
  for (const char* ajeno : {"escena", "Fuente_color", "fuente_color ", ""}) {
    EXPECT_EQ(CatalogoFuentes::crearFuente(ajeno, dados), nullptr) << ajeno;
  }
  EXPECT_EQ(llamadas, 0) << "an unknown id creates nothing";

  const auto fuente = CatalogoFuentes::crearFuente("fuente_color", dados);
  ASSERT_NE(fuente, nullptr);
  EXPECT_EQ(llamadas, 1);
  EXPECT_EQ(tipoRecibido, "fuente_color");
  EXPECT_EQ(ajustesRecibidos, dados) << "the caller's settings reach the constructor unchanged";
  // The factory returns the general source type, while tipoFuente and activa are read through the
  // base class, hence the cast.
  const auto* base = dynamic_cast<FuenteCapturaBase*>(fuente.get());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->tipoFuente(), "fuente_color");
  EXPECT_FALSE(base->activa()) << "not started";
  // The constructor received just the two given keys, and the base class laid them over the
  // defaults: ancho is the given 640, alto is the default 1080, and the unknown extra is kept.
  const auto ajustes = fuente->ajustes();
  EXPECT_EQ(ajustes.at("ancho"), V::numero(640));
  EXPECT_EQ(ajustes.at("alto"), V::numero(1080));
  EXPECT_EQ(ajustes.at("extra"), V::texto("x"));

  // The id is not in the catalogue, so registration is refused, and the lookup after it confirms
  // that nothing was stored.
  EXPECT_FALSE(CatalogoFuentes::registrarConstructor("escena", [](const std::string&, const DiccionarioAjustes&) {
    return std::shared_ptr<FuenteMedios>{};
  })) << "only catalogue types take constructors";
  EXPECT_FALSE(CatalogoFuentes::constructorRegistrado("escena"));

  // Registering an empty constructor succeeds because the type is listed, and it clears the entry.
  // Creating the source then gives null, the same answer as for an unknown id.
  ASSERT_TRUE(CatalogoFuentes::registrarConstructor(CatalogoFuentes::color, {}));
  EXPECT_EQ(CatalogoFuentes::crearFuente("fuente_color", dados), nullptr) << "a listed type nobody built yet";
  // Puts back what was there at the start. If that was empty, the type simply stays without a
  // constructor.
  CatalogoFuentes::registrarConstructor(CatalogoFuentes::color, previo);
}

}  // namespace
}  // namespace travia

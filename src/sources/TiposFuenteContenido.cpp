/*
 * Builds the descriptions of seven content sources, from media files to web pages. Each builder
 * returns by value a TipoFuenteCaptura that pairs default settings with the rows that edit them.
 * The two are linked by key text alone, so a key must be spelt alike in the defaults, in its row
 * and in each condition that tests it. Small helpers give shape to the rows that several builders
 * need, and tiposContenido, the one function outside the unnamed namespace, runs the builders and
 * hands over the list.
 */
#include <utility>

#include "sources/FilasAjustesFuente.h"
#include "sources/ListasCaptura.h"
#include "sources/TiposFuente.h"

namespace travia::detalle {

namespace {

using filas::con;
using V = ValorAjuste;

// Condition that holds while a yes/no setting has the given value. The value is wrapped with
// V::booleano, as the defaults are, so both sides of the comparison are of one kind. Used with
// true on one row and false on another, it makes them exclusive: archivo_local true selects the
// file row, false the address row.
CondicionAjusteCaptura siBool(const char* clave, bool valor) { return siPropComposicion(clave, V::booleano(valor)); }

// Replaces the help text of a finished row. The colour rows go through it, as their calls here
// pass only alfa and si among the options. The row comes in by value, so a temporary can be
// altered and handed on.
DescripcionAjusteCaptura conAyuda(DescripcionAjusteCaptura fila, std::string ayuda) {
  fila.ayuda = std::move(ayuda);
  return fila;
}

// Extensions the media pickers accept. The media source and the playlist share this list, so a
// format added to the catalogue's video or audio extensions reaches both.
std::vector<std::string> extensionesMedios() {
  return filas::extensiones({CatalogoFuentes::extensionesVideo, CatalogoFuentes::extensionesAudio});
}

// Pairs of stored value and visible label. The playlist defaults to detener_reiniciar and the
// slide show to siempre, both written out as text, so a value renamed here must be renamed there
// too; settings that already hold the old text would match no choice.
std::vector<std::pair<std::string, std::string>> opcionesVisibilidad() {
  return {{"detener_reiniciar", "Detener cuando no sea visible, reiniciar cuando sea visible"},
          {"pausar_reanudar", "Pausar cuando no sea visible, reanudar cuando sea visible"},
          {"siempre", "Reproducir siempre incluso cuando no sea visible"}};
}

// Speed in percent, where the default of 100 is normal pace and 200 is double. The minimum of 1
// keeps zero out, so this row cannot ask for a playback that stands still.
DescripcionAjusteCaptura filaVelocidad() { return numeroPropComposicion("velocidad", "Velocidad", 1, 200, 1, "%"); }

// Number row that is typed, not dragged. It suits wide ranges such as 1 to 16384 px or 50 to
// 3600000 ms, where one step of a slider would jump over many values. Callers pass opciones only
// for a help text or a condition.
DescripcionAjusteCaptura numeroSinDeslizador(const char* clave, const char* etiqueta, double minimo, double maximo,
                                             double paso, std::optional<std::string> unidad,
                                             OpcionesNumeroProp opciones = {}) {
  // Overwrites whatever the caller put in this field. The object is the function's own copy, so
  // the caller's options stay as they were and the help and condition pass through untouched.
  opciones.deslizador = false;
  // A unit of nullopt goes through as it is; lineas_chat relies on that, being a plain count.
  return numeroPropComposicion(clave, etiqueta, minimo, maximo, paso, std::move(unidad), std::move(opciones));
}

// Media source with two alternative inputs under separate keys: archivo for a local path and
// entrada for a network address. The archivo_local switch decides which row applies, and since the
// keys differ, filling in one input does not overwrite the other.
TipoFuenteCaptura multimedia() {
  // Designated initialisers must follow the order in which the fields are declared, here and in
  // the option braces, so a new field goes in at its declared place. Defaults and rows need not
  // share an order, as they meet by key: cerrar_inactivo is the sixth default but the last row.
  return TipoFuenteCaptura{
      .id = "fuente_multimedia",
      .nombre = "Fuente multimedia",
      .icono = "play.rectangle",
      .tieneVideo = true,
      .tieneAudio = true,
      .descripcion = "Reproduce un archivo de video o audio (o una dirección de red) con FFmpeg.",
      .permisos = {},
      .ajustesPorDefecto = {{"archivo_local", V::booleano(true)},
                            {"archivo", V::texto("")},
                            {"entrada", V::texto("")},
                            {"bucle", V::booleano(false)},
                            {"reiniciar_al_activar", V::booleano(true)},
                            {"cerrar_inactivo", V::booleano(false)},
                            {"velocidad", V::numero(100)},
                            {"limpiar_al_terminar", V::booleano(true)}},
      .propiedades =
          {
              casillaPropComposicion("archivo_local", "Archivo local"),
              con(archivoPropComposicion("archivo", "Archivo local", extensionesMedios()),
                  siBool("archivo_local", true)),
              con(filas::texto("entrada", "Entrada", false, "Dirección http(s) o HLS (.m3u8)."),
                  siBool("archivo_local", false)),
              casillaPropComposicion("bucle", "Bucle"),
              casillaPropComposicion("reiniciar_al_activar", "Reiniciar la reproducción cuando la fuente esté activa"),
              filaVelocidad(),
              casillaPropComposicion("limpiar_al_terminar", "No mostrar nada cuando la reproducción termine"),
              casillaPropComposicion(
                  "cerrar_inactivo", "Cerrar archivo cuando esté inactivo",
                  {.ayuda = "Cierra el archivo cuando la fuente no se está mostrando en la transmisión o la grabación. "
                            "Así el archivo se puede cambiar mientras la fuente no está activa, pero puede tardar un "
                            "poco al volver a activarse."}),
          },
  };
}

// Playlist whose entries all live in the single setting lista, edited by a file-list row. Repeat
// and shuffle are independent switches, so all four combinations can be chosen, unlike the slide
// show, which has one mode with three values.
TipoFuenteCaptura listaReproduccion() {
  // A new playlist repeats, keeps its order, and stops when hidden to start over when shown. The
  // default for comportamiento has to be one of the values that opcionesVisibilidad returns.
  return TipoFuenteCaptura{
      .id = "fuente_lista_reproduccion",
      .nombre = "Lista de reproducción",
      .icono = "music.note.list",
      .tieneVideo = true,
      .tieneAudio = true,
      .descripcion =
          "Lista de reproducción de videos y audios (archivos o carpetas) con siguiente/anterior, repetir "
          "y mezclar.",
      .permisos = {},
      .ajustesPorDefecto = {{"lista", V::texto("")},
                            {"repetir_lista", V::booleano(true)},
                            {"mezclar", V::booleano(false)},
                            {"comportamiento", V::texto("detener_reiniciar")},
                            {"velocidad", V::numero(100)}},
      .propiedades =
          {
              casillaPropComposicion("repetir_lista", "Repetir lista de reproducción"),
              casillaPropComposicion("mezclar", "Mezclar lista de reproducción"),
              listaPropComposicion("comportamiento", "Comportamiento de la visibilidad", opcionesVisibilidad()),
              filaVelocidad(),
              filas::archivos("lista", "Lista de reproducción", extensionesMedios()),
          },
  };
}

// Single picture. It takes its extensions from the same catalogue list as the slide show, so a
// format added there is offered in both pickers.
TipoFuenteCaptura imagen() {
  // descargar_no_visible starts false, so freeing the memory of a hidden image is something the
  // user has to ask for.
  return TipoFuenteCaptura{
      .id = "imagen",
      .nombre = "Imagen",
      .icono = "photo",
      .tieneVideo = true,
      .tieneAudio = false,
      .descripcion = "Muestra una imagen (PNG, JPG, GIF animado, HEIC…). Se recarga si el archivo cambia.",
      .permisos = {},
      .ajustesPorDefecto = {{"archivo", V::texto("")}, {"descargar_no_visible", V::booleano(false)}},
      .propiedades =
          {
              archivoPropComposicion("archivo", "Archivo de imagen",
                                     filas::extensiones({CatalogoFuentes::extensionesImagen})),
              casillaPropComposicion("descargar_no_visible", "Descargar la imagen de la memoria cuando no se muestre"),
          },
  };
}

// Slide show with its times in milliseconds: 8000 leaves 8 s between slides and 700 gives a
// transition of 0.7 s, both multiples of the step of 50. The upper limit of 3600000 is one hour.
// The time between slides cannot go below 50, while a transition may be 0.
TipoFuenteCaptura presentacion() {
  // The automatic entry is the only one whose label differs from its stored value. The default of
  // tamano names it, so it has to stay in the list.
  std::vector<std::pair<std::string, std::string>> tamanos{{"automatico", "Automático"}};
  // Each fixed size serves as both value and label, so "1280x720" is stored just as it is shown.
  // The list offers shortcuts and is no limit, since the row also takes a typed size.
  for (const char* t : {"1920x1080", "1080x1920", "1280x720", "3840x2160", "1080x1080"}) tamanos.emplace_back(t, t);
  // ocultar_al_terminar depends on the exact text una_vez. The default mode is bucle, so that row
  // does not apply until the user picks a single run. Renaming a mode means changing the list and
  // whichever default or condition names it together.
  return TipoFuenteCaptura{
      .id = "presentacion_imagenes",
      .nombre = "Presentación de imágenes",
      .icono = "photo.on.rectangle.angled",
      .tieneVideo = true,
      .tieneAudio = false,
      .descripcion = "Pasa imágenes de una lista o carpeta con transición, en orden o al azar.",
      .permisos = {},
      .ajustesPorDefecto = {{"archivos", V::texto("")},
                            {"transicion", V::texto("desvanecimiento")},
                            {"tiempo_diapositiva", V::numero(8000)},
                            {"velocidad_transicion", V::numero(700)},
                            {"modo_reproduccion", V::texto("bucle")},
                            {"modo_diapositivas", V::texto("automatico")},
                            {"tamano", V::texto("automatico")},
                            {"ocultar_al_terminar", V::booleano(false)},
                            {"comportamiento", V::texto("siempre")}},
      .propiedades =
          {
              listaPropComposicion("comportamiento", "Comportamiento de visibilidad", opcionesVisibilidad()),
              listaPropComposicion("modo_diapositivas", "Modo de diapositivas",
                                   {{"automatico", "Automático"},
                                    {"manual", "Manual (con los botones o atajos para cambiar de diapositiva)"}}),
              listaPropComposicion("transicion", "Transición",
                                   {{"corte", "Corte"},
                                    {"desvanecimiento", "Desvanecimiento"},
                                    {"deslizar", "Deslizar"},
                                    {"diapositiva", "Diapositiva"}}),
              numeroSinDeslizador("tiempo_diapositiva", "Tiempo entre diapositivas", 50, 3600000, 50, "ms"),
              numeroSinDeslizador("velocidad_transicion", "Velocidad de transición", 0, 3600000, 50, "ms"),
              listaPropComposicion("modo_reproduccion", "Modo de reproducción",
                                   {{"una_vez", "Una vez"}, {"bucle", "Bucle"}, {"aleatorio", "Aleatorio"}}),
              casillaPropComposicion("ocultar_al_terminar", "Ocultar cuando se acabe la presentación",
                                     {.si = siPropComposicion("modo_reproduccion", V::texto("una_vez"))}),
              listaPropComposicion("tamano", "Tamaño / relación de aspecto", tamanos,
                                   {.ayuda = "También acepta un tamaño escrito como 1440x1080."}),
              filas::archivos("archivos", "Archivos de imagen",
                              filas::extensiones({CatalogoFuentes::extensionesImagen})),
          },
  };
}

// Plain rectangle, settled entirely by one colour and two sides, with no file or address to read.
TipoFuenteCaptura color() {
  // Both sides start at 1, so the rows cannot produce an empty rectangle, and they reach 16384,
  // twice the browser's limit of 8192. The colour row admits alpha, so the rectangle may be
  // translucent.
  return TipoFuenteCaptura{
      .id = "fuente_color",
      .nombre = "Fuente de color",
      .icono = "paintpalette",
      .tieneVideo = true,
      .tieneAudio = false,
      .descripcion = "Un rectángulo de color sólido.",
      .permisos = {},
      .ajustesPorDefecto = {{"color", V::color(0xFFD1D1D1u)}, {"ancho", V::numero(1920)}, {"alto", V::numero(1080)}},
      .propiedades =
          {
              colorPropComposicion("color", "Color", {.alfa = true}),
              numeroSinDeslizador("ancho", "Ancho", 1, 16384, 1, "px"),
              numeroSinDeslizador("alto", "Alto", 1, 16384, 1, "px"),
          },
  };
}

// Text source fed by typed text or by a file, with desde_archivo choosing between them. The
// conditions used more than once are built first and copied into their rows.
TipoFuenteCaptura texto() {
  // Shared by the file path and the chat mode, which shows the last lines of that file. The typed
  // text row carries the opposite condition, so one input applies at a time.
  const auto siArchivo = siBool("desde_archivo", true);
  // Governs the width and colour of the outline. The width has a minimum of 1, so an outline is
  // removed with the switch and not by setting its width to 0.
  const auto siContorno = siBool("contorno", true);
  // Governs the colour and distance of the shadow. Here 0 is a valid distance and puts the shadow
  // straight behind the text.
  const auto siSombra = siBool("sombra", true);
  // Some settings act together. color1 and color2 start equal, so there is no gradient until one
  // of them changes. ancho_personalizado starts at 0, the text's own width, so ajuste_linea needs
  // a larger value to have a width to cut at. The fuente row is written out as a bare
  // DescripcionAjusteCaptura to carry the typeface control, and its default is asked of
  // ListasCaptura on each call.
  return TipoFuenteCaptura{
      .id = "texto",
      .nombre = "Texto",
      .icono = "textformat",
      .tieneVideo = true,
      .tieneAudio = false,
      .descripcion =
          "Texto con fuente, contorno, sombra, fondo y degradado; puede leerse de un archivo que se "
          "actualiza.",
      .permisos = {},
      .ajustesPorDefecto =
          {
              {"texto", V::texto("Quelmara")},
              {"desde_archivo", V::booleano(false)},
              {"archivo_texto", V::texto("")},
              {"modo_registro_chat", V::booleano(false)},
              {"lineas_chat", V::numero(6)},
              {"fuente", V::texto(ListasCaptura::fuenteTipograficaPorDefecto())},
              {"tamano_fuente", V::numero(96)},
              {"negrita", V::booleano(false)},
              {"cursiva", V::booleano(false)},
              {"subrayado", V::booleano(false)},
              {"tachado", V::booleano(false)},
              {"ajuste_linea", V::booleano(false)},
              {"color1", V::color(0xFFFFFFFFu)},
              {"color2", V::color(0xFFFFFFFFu)},
              {"contorno", V::booleano(false)},
              {"tamano_contorno", V::numero(4)},
              {"color_contorno", V::color(0xFF000000u)},
              {"sombra", V::booleano(false)},
              {"color_sombra", V::color(0xB0000000u)},
              {"desplazamiento_sombra", V::numero(4)},
              {"color_fondo", V::color(0x00000000u)},
              {"alineacion", V::texto("izquierda")},
              {"ancho_personalizado", V::numero(0)},
              {"antialias", V::booleano(true)},
          },
      .propiedades =
          {
              DescripcionAjusteCaptura{
                  .clave = "fuente", .etiqueta = "Fuente", .control = ControlAjusteCaptura::FuenteTipografica{}},
              numeroSinDeslizador("tamano_fuente", "Tamaño", 1, 1024, 1, "pt"),
              casillaPropComposicion("negrita", "Negrita"),
              casillaPropComposicion("cursiva", "Cursiva"),
              casillaPropComposicion("subrayado", "Subrayado"),
              casillaPropComposicion("tachado", "Tachado"),
              casillaPropComposicion("desde_archivo", "Leer desde archivo"),
              con(filas::texto("texto", "Texto", true), siBool("desde_archivo", false)),
              con(archivoPropComposicion("archivo_texto", "Archivo de texto", {"txt"},
                                         "UTF-8 o UTF-16. Se vuelve a leer cuando cambia."),
                  siArchivo),
              casillaPropComposicion("modo_registro_chat", "Modo de registro de chat",
                                     {.ayuda = "Muestra solo las últimas líneas del archivo.", .si = siArchivo}),
              numeroSinDeslizador("lineas_chat", "Líneas de registro de chat", 1, 1000, 1, std::nullopt,
                                  {.si = siBool("modo_registro_chat", true)}),
              colorPropComposicion("color1", "Color 1", {.alfa = true}),
              conAyuda(colorPropComposicion("color2", "Color 2", {.alfa = true}),
                       "Si es distinto del color 1, el texto lleva un degradado vertical."),
              listaPropComposicion("alineacion", "Alineación",
                                   {{"izquierda", "Izquierda"}, {"centro", "Centro"}, {"derecha", "Derecha"}}),
              casillaPropComposicion("contorno", "Contorno"),
              numeroPropComposicion("tamano_contorno", "Tamaño del contorno", 1, 50, 1, "px", {.si = siContorno}),
              colorPropComposicion("color_contorno", "Color del contorno", {.alfa = true, .si = siContorno}),
              casillaPropComposicion("sombra", "Texto sombreado"),
              colorPropComposicion("color_sombra", "Color de la sombra", {.alfa = true, .si = siSombra}),
              numeroPropComposicion("desplazamiento_sombra", "Distancia de la sombra", 0, 100, 1, "px",
                                    {.si = siSombra}),
              conAyuda(colorPropComposicion("color_fondo", "Color de fondo", {.alfa = true}),
                       "Transparente = sin fondo."),
              numeroSinDeslizador("ancho_personalizado", "Ancho de texto personalizado", 0, 16384, 1, "px",
                                  {.ayuda = "0 = el ancho del texto."}),
              casillaPropComposicion("ajuste_linea", "Ajuste de línea",
                                     {.ayuda = "Corta las líneas al ancho personalizado."}),
              casillaPropComposicion("antialias", "Habilitar antialiasing"),
          },
  };
}

// Web page source with the same two-way switch as the media source but the opposite start:
// archivo_local is false here, so the url row applies first.
TipoFuenteCaptura navegador() {
  // The fps row applies only once fps_personalizado is on, which it is not at first. The default
  // CSS is turned into a std::string to give V::texto a text of its own. actualizar_cache is a
  // button, an action with no value to store, which is why it has a row but no default.
  return TipoFuenteCaptura{
      .id = "navegador",
      .nombre = "Navegador",
      .icono = "globe",
      .tieneVideo = true,
      .tieneAudio = false,
      .descripcion = "Muestra una página web o un archivo HTML local con fondo transparente y CSS personalizado.",
      .permisos = {},
      .ajustesPorDefecto = {{"archivo_local", V::booleano(false)},
                            {"archivo", V::texto("")},
                            {"url", V::texto("https://example.com/")},
                            {"ancho", V::numero(800)},
                            {"alto", V::numero(600)},
                            {"fps_personalizado", V::booleano(false)},
                            {"fps", V::numero(30)},
                            {"css", V::texto(std::string(CatalogoFuentes::cssNavegadorPorDefecto))},
                            {"apagar_no_visible", V::booleano(false)},
                            {"actualizar_al_activar", V::booleano(false)}},
      .propiedades =
          {
              casillaPropComposicion("archivo_local", "Archivo local"),
              con(archivoPropComposicion("archivo", "Archivo local", {"html", "htm"}), siBool("archivo_local", true)),
              con(filas::texto("url", "URL", false), siBool("archivo_local", false)),
              numeroSinDeslizador("ancho", "Ancho", 1, 8192, 1, "px"),
              numeroSinDeslizador("alto", "Alto", 1, 8192, 1, "px"),
              casillaPropComposicion("fps_personalizado", "Usar frecuencia de imágenes personalizada"),
              numeroSinDeslizador("fps", "FPS", 1, 60, 1, "fps", {.si = siBool("fps_personalizado", true)}),
              filas::texto("css", "CSS personalizado", true),
              casillaPropComposicion("apagar_no_visible", "Apagar fuente cuando no sea visible"),
              casillaPropComposicion("actualizar_al_activar", "Actualizar el navegador cuando la escena se active"),
              filas::boton("actualizar_cache", "Actualizar la caché de la página actual"),
          },
  };
}

}  // namespace

// The list keeps the order of these calls, multimedia first and navegador last. A new builder has
// to be added here, as nothing outside can reach the unnamed namespace.
std::vector<TipoFuenteCaptura> tiposContenido() {
  // Each builder returns a temporary that push_back can move in. A braced list would have to copy
  // the descriptions, because its elements are const.
  std::vector<TipoFuenteCaptura> t;
  t.push_back(multimedia());
  t.push_back(listaReproduccion());
  t.push_back(imagen());
  t.push_back(presentacion());
  t.push_back(color());
  t.push_back(texto());
  t.push_back(navegador());
  return t;
}

}  // namespace travia::detalle

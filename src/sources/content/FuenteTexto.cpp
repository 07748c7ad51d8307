/*
 * Keeps a picture of a text ready for the render threads. Reading a file stores its text and date
 * and marks the picture dirty; drawing clears the mark and publishes the result, and a request for
 * the picture returns what was last published. Such requests also queue the periodic file checks,
 * so rendering does not wait for the disk. The lock guards the file's text, its date and the dirty
 * mark, and is released before reading or laying out.
 */
#include "sources/content/FuenteTexto.h"

#include <cmath>

#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "sources/FuncionesCaptura.h"
#include "sources/ListasCaptura.h"
#include "sources/content/CargadorImagenCaptura.h"
#include "sources/content/LecturaTexto.h"

namespace travia {

namespace {
// Empty when nothing was cut, which clears an earlier warning. Otherwise the sentence is built
// when the callable runs, not here.
Redaccion avisoRecorte(bool recortado) {
  if (!recortado) return {};
  return
      [] { return T("El texto tiene más de {0} caracteres: solo se muestran {0}.", LecturaTexto::kMaximoCaracteres); };
}

bool difiere(const DiccionarioAjustes& a, const DiccionarioAjustes& b, const char* clave) {
  const auto x = a.find(clave), y = b.find(clave);
  // A key missing on both sides is no difference; one present on a single side is, whatever its
  // value.
  if ((x == a.end()) != (y == b.end())) return true;
  return x != a.end() && !(x->second == y->second);
}
}  // namespace

std::shared_ptr<FuenteTexto> FuenteTexto::crear(std::string tipo, const DiccionarioAjustes& ajustes,
                                                FuenteTiempo reloj) {
  return std::make_shared<FuenteTexto>(std::move(tipo), ajustes, std::move(reloj));
}

FuenteTexto::FuenteTexto(std::string tipo, const DiccionarioAjustes& ajustes, FuenteTiempo reloj)
    : FuenteCapturaBase(std::move(tipo), ajustes),
      reloj_(reloj ? std::move(reloj) : FuenteTiempo([] { return Reloj::ahora(); })) {
  desdeArchivo_ = boolCaptura(this->ajustes(), "desde_archivo", false);
  if (desdeArchivo_) leerArchivo();
  dibujar();
}

// The queue is stopped while the members its tasks use still exist.
FuenteTexto::~FuenteTexto() { cola_.detener(); }

plataforma::EstiloTexto FuenteTexto::estilo(const DiccionarioAjustes& a) {
  plataforma::EstiloTexto e;
  e.familia = textoCaptura(a, "fuente", "");
  if (e.familia.empty()) e.familia = ListasCaptura::fuenteTipograficaPorDefecto();
  e.tamano = std::max(numeroCaptura(a, "tamano_fuente", 96), 1.0);
  e.negrita = boolCaptura(a, "negrita");
  e.cursiva = boolCaptura(a, "cursiva");
  e.subrayado = boolCaptura(a, "subrayado");
  e.tachado = boolCaptura(a, "tachado");
  e.color1 = colorCaptura(a, "color1", 0xFFFFFFFFu);
  e.color2 = colorCaptura(a, "color2", e.color1);
  if (boolCaptura(a, "contorno")) e.contorno = std::max(numeroCaptura(a, "tamano_contorno", 4), 1.0);
  e.colorContorno = colorCaptura(a, "color_contorno", 0xFF000000u);
  e.sombra = boolCaptura(a, "sombra");
  e.colorSombra = colorCaptura(a, "color_sombra", 0xB0000000u);
  e.desplazamientoSombra = std::max(numeroCaptura(a, "desplazamiento_sombra", 4), 0.0);
  e.colorFondo = colorCaptura(a, "color_fondo", 0);
  const auto al = textoCaptura(a, "alineacion", "izquierda");
  e.alineacion = al == "centro"    ? plataforma::AlineacionTexto::centro
                 : al == "derecha" ? plataforma::AlineacionTexto::derecha
                                   : plataforma::AlineacionTexto::izquierda;
  // Kept within 0 to 16384: -5 becomes 0 and 20000 becomes 16384.
  e.anchoColumna = std::min(std::max(numeroCaptura(a, "ancho_personalizado", 0), 0.0), 16384.0);
  e.ajusteLinea = boolCaptura(a, "ajuste_linea");
  e.antialias = boolCaptura(a, "antialias", true);
  return e;
}

bool FuenteTexto::leerArchivo() {
  const auto a = ajustes();
  const std::string ruta = rutaCaptura(textoCaptura(a, "archivo_texto"));
  if (ruta.empty()) {
    establecerAviso([] { return T("Elige un archivo de texto en Propiedades."); });
    return false;
  }
  // Taken before the read: if the file is written meanwhile, the older date is kept and a later
  // check reads again.
  const auto fecha = CargadorImagenCaptura::fechaModificacion(ruta);
  {
    std::lock_guard l(cerrojoTexto_);
    if (fecha && fechaArchivo_ == fecha) return false;
  }
  std::optional<int> chat;
  if (boolCaptura(a, "modo_registro_chat")) {
    // Truncated and limited before the cast, which is undefined for values an int cannot hold: 2.9
    // gives 2, 0 gives 1.
    const double n = numeroCaptura(a, "lineas_chat", 6);
    // Not a finite number: the catalogue's 6.
    chat = std::isfinite(n) ? static_cast<int>(std::clamp(std::trunc(n), 1.0, 100000.0)) : 6;
  }
  auto leido = LecturaTexto::leerArchivo(ruta, chat);
  if (!leido) {
    establecerAviso([nombre = std::filesystem::path(ruta).filename().string()] {
      return T("No se encontró el archivo de texto «{0}».", nombre);
    });
    return false;
  }
  bool cambio;
  {
    std::lock_guard l(cerrojoTexto_);
    // Compared before the move below; a new date with the same text causes no redraw.
    cambio = leido->texto != textoArchivo_;
    textoArchivo_ = std::move(leido->texto);
    fechaArchivo_ = fecha;
    if (cambio) sucio_ = true;
  }
  establecerAviso(avisoRecorte(leido->recortado));
  return cambio;
}

std::string FuenteTexto::textoMostrado() const {
  const auto a = ajustes();
  if (!boolCaptura(a, "desde_archivo")) {
    std::string texto = textoCaptura(a, "texto");
    LecturaTexto::recortar(texto, false);
    return texto;
  }
  std::lock_guard l(cerrojoTexto_);
  return textoArchivo_;
}

void FuenteTexto::dibujar() {
  {
    std::lock_guard l(cerrojoTexto_);
    if (!sucio_) return;
    // Cleared before the text is fetched, so a change that arrives during the drawing marks it
    // again and is not lost.
    sucio_ = false;
  }
  const auto a = ajustes();
  std::string texto;
  if (boolCaptura(a, "desde_archivo")) {
    // The file's warnings are set where it is read.
    texto = textoMostrado();
  } else {
    texto = textoCaptura(a, "texto");
    // Cuts the text in place as well as choosing the warning, so it must come before the drawing.
    establecerAviso(avisoRecorte(LecturaTexto::recortar(texto, false)));
  }
  auto r = plataforma::dibujarTexto(texto, estilo(a));
  if (!r) {
    publicarImagen(std::nullopt);
    fijarTamano({});
    return;
  }
  publicarImagen(plataforma::Imagen::desdeBuffer(std::move(r->buffer)));
}

void FuenteTexto::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  const auto a = ajustes();
  desdeArchivo_ = boolCaptura(a, "desde_archivo", false);
  bool archivo = false;
  for (const char* k : {"archivo_texto", "desde_archivo", "modo_registro_chat", "lineas_chat"})
    archivo = archivo || difiere(anteriores, a, k);
  if (archivo) {
    {
      std::lock_guard l(cerrojoTexto_);
      // Forgets the date, or an unchanged file would be skipped when, say, lineas_chat goes from 6
      // to 10.
      fechaArchivo_.reset();
    }
    if (boolCaptura(a, "desde_archivo")) leerArchivo();
  }
  {
    std::lock_guard l(cerrojoTexto_);
    // Set even if the text is the same, since a font or colour may have changed.
    sucio_ = true;
  }
  dibujar();
}

std::optional<plataforma::Imagen> FuenteTexto::imagenActual() {
  const double ahora = reloj_();
  // With the last check at 104, a call at 104.5 queues nothing and one at 105.2 does.
  if (desdeArchivo_.load(std::memory_order_acquire) && ahora - ultimaRevision_.load(std::memory_order_acquire) > 1) {
    ultimaRevision_.store(ahora, std::memory_order_release);
    // Counted before queueing, so the task cannot count down first.
    revisando_.fetch_add(1, std::memory_order_acq_rel);
    // A weak pointer, so a waiting check does not keep a discarded source alive.
    auto debil = std::weak_ptr<FuenteTexto>(std::static_pointer_cast<FuenteTexto>(shared_from_this()));
    const bool puesta = cola_.async([debil] {
      auto yo = debil.lock();
      if (!yo) return;
      if (yo->leerArchivo()) yo->dibujar();
      yo->revisando_.fetch_sub(1, std::memory_order_acq_rel);
    });
    // A refused task never runs, so its count is taken back here.
    if (!puesta) revisando_.fetch_sub(1, std::memory_order_acq_rel);
  }
  return FuenteCapturaBase::imagenActual();
}

}  // namespace travia

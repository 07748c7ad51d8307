#include "sources/content/FuenteTexto.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "sources/FuncionesCaptura.h"
#include "sources/content/CargadorImagenCaptura.h"

namespace travia {

namespace {
bool difiere(const DiccionarioAjustes& a, const DiccionarioAjustes& b, const char* clave) {
  const auto x = a.find(clave), y = b.find(clave);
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
  if (boolCaptura(this->ajustes(), "desde_archivo", false)) leerArchivo();
  dibujar();
}

FuenteTexto::~FuenteTexto() { cola_.detener(); }

plataforma::EstiloTexto FuenteTexto::estilo(const DiccionarioAjustes& a) {
  plataforma::EstiloTexto e;
  e.familia = textoCaptura(a, "fuente", "Helvetica Neue");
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
  e.anchoColumna = std::min(std::max(numeroCaptura(a, "ancho_personalizado", 0), 0.0), 16384.0);
  e.ajusteLinea = boolCaptura(a, "ajuste_linea");
  e.antialias = boolCaptura(a, "antialias", true);
  return e;
}

std::string FuenteTexto::normalizar(std::string_view bytes, std::optional<int> lineasChat) {
  if (lineasChat) {
    // A writer appending to the log may be mid-line (even mid-character):
    // keep what ends in a line break.
    const auto fin = bytes.find_last_of("\r\n");
    if (fin != std::string_view::npos) bytes = bytes.substr(0, fin + 1);
  }
  std::string t = plataforma::textoDesdeBytes(bytes);
  std::string r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r') {
      r += '\n';
      if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else {
      r += t[i];
    }
  }
  while (!r.empty() && r.back() == '\n') r.pop_back();
  if (lineasChat) {
    const int n = std::max(*lineasChat, 1);
    std::size_t corte = r.size();
    for (int k = 0; k < n && corte != std::string::npos; ++k)
      corte = corte == 0 ? std::string::npos : r.rfind('\n', corte - 1);
    if (corte != std::string::npos) r = r.substr(corte + 1);
  }
  return r;
}

bool FuenteTexto::leerArchivo() {
  const auto a = ajustes();
  const std::string ruta = rutaCaptura(textoCaptura(a, "archivo_texto"));
  if (ruta.empty()) {
    establecerAviso(T("Elige un archivo de texto en Propiedades."));
    return false;
  }
  const auto fecha = CargadorImagenCaptura::fechaModificacion(ruta);
  {
    std::lock_guard l(cerrojoTexto_);
    if (fecha && fechaArchivo_ == fecha) return false;
  }
  std::error_code e;
  std::ifstream archivo;
  if (std::filesystem::is_regular_file(ruta, e)) archivo.open(ruta, std::ios::binary);
  if (!archivo.is_open() || !archivo) {
    establecerAviso(T("No se encontró el archivo de texto «{0}».", std::filesystem::path(ruta).filename().string()));
    return false;
  }
  const std::string bytes(std::istreambuf_iterator<char>(archivo), {});
  std::optional<int> chat;
  if (boolCaptura(a, "modo_registro_chat")) {
    const double n = numeroCaptura(a, "lineas_chat", 6);
    // Not a finite number: the catalogue's 6.
    chat = std::isfinite(n) ? static_cast<int>(std::clamp(std::trunc(n), 1.0, 100000.0)) : 6;
  }
  std::string texto = normalizar(bytes, chat);
  bool cambio;
  {
    std::lock_guard l(cerrojoTexto_);
    cambio = texto != textoArchivo_;
    textoArchivo_ = std::move(texto);
    fechaArchivo_ = fecha;
    if (cambio) sucio_ = true;
  }
  establecerAviso(std::nullopt);
  return cambio;
}

std::string FuenteTexto::textoMostrado() const {
  const auto a = ajustes();
  if (!boolCaptura(a, "desde_archivo")) return textoCaptura(a, "texto");
  std::lock_guard l(cerrojoTexto_);
  return textoArchivo_;
}

void FuenteTexto::dibujar() {
  {
    std::lock_guard l(cerrojoTexto_);
    if (!sucio_) return;
    sucio_ = false;
  }
  const auto a = ajustes();
  auto r = plataforma::dibujarTexto(textoMostrado(), estilo(a));
  if (!r) {
    publicarImagen(std::nullopt);
    fijarTamano({});
    return;
  }
  publicarImagen(plataforma::Imagen::desdeBuffer(std::move(r->buffer)));
}

void FuenteTexto::ajustesCambiaron(const DiccionarioAjustes& anteriores) {
  const auto a = ajustes();
  bool archivo = false;
  for (const char* k : {"archivo_texto", "desde_archivo", "modo_registro_chat", "lineas_chat"})
    archivo = archivo || difiere(anteriores, a, k);
  if (archivo) {
    {
      std::lock_guard l(cerrojoTexto_);
      fechaArchivo_.reset();
    }
    if (boolCaptura(a, "desde_archivo")) leerArchivo();
  }
  {
    std::lock_guard l(cerrojoTexto_);
    sucio_ = true;
  }
  dibujar();
}

std::optional<plataforma::Imagen> FuenteTexto::imagenActual() {
  const double ahora = reloj_();
  if (boolCaptura(ajustes(), "desde_archivo") && ahora - ultimaRevision_.load(std::memory_order_acquire) > 1) {
    ultimaRevision_.store(ahora, std::memory_order_release);
    revisando_.fetch_add(1, std::memory_order_acq_rel);
    auto debil = std::weak_ptr<FuenteTexto>(std::static_pointer_cast<FuenteTexto>(shared_from_this()));
    const bool puesta = cola_.async([debil] {
      auto yo = debil.lock();
      if (!yo) return;
      if (yo->leerArchivo()) yo->dibujar();
      yo->revisando_.fetch_sub(1, std::memory_order_acq_rel);
    });
    if (!puesta) revisando_.fetch_sub(1, std::memory_order_acq_rel);
  }
  return FuenteCapturaBase::imagenActual();
}

}  // namespace travia

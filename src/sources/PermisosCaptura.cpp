/*
 * Decides whether screen, camera and microphone can be used and words the warning for when they
 * cannot. Every answer comes from a fresh check of the machine: estado turns it into a value,
 * solicitar reduces it to a boolean, and aviso builds its sentence from the access's name and
 * purpose. Nothing is stored between calls.
 */
#include "sources/PermisosCaptura.h"

#include "foundation/Idioma.h"
#include "platform/access/AccesoCaptura.h"
#include "platform/env/Entorno.h"
#include "platform/screen/ContenidoPantalla.h"

namespace travia::PermisosCaptura {

namespace {

// The sound check reads PULSE_SERVER on each call, so a change of the variable counts from the
// next call on.
bool concedido(PermisoCaptura permiso) {
  switch (permiso) {
    case PermisoCaptura::pantalla: return plataforma::comprobarAccesoPantalla(false).has_value();
    case PermisoCaptura::camara: return plataforma::accesoCamaras();
    case PermisoCaptura::microfono: return plataforma::accesoServidorSonido(plataforma::Entorno::leer("PULSE_SERVER"));
  }
  // Reached only by a value outside the enumeration, which counts as refused.
  return false;
}

// Returns the Spanish text untranslated; aviso translates it, so a changed wording needs the same
// change as a key of the language tables.
const char* proposito(PermisoCaptura permiso) {
  switch (permiso) {
    case PermisoCaptura::pantalla: return "capturar la pantalla, ventanas o el audio de las aplicaciones";
    case PermisoCaptura::camara: return "usar la cámara o la tarjeta de captura";
    case PermisoCaptura::microfono: return "usar el micrófono o la interfaz de audio";
  }
  return "";
}

}  // namespace

EstadoPermisoCaptura estado(PermisoCaptura permiso) {
  return concedido(permiso) ? EstadoPermisoCaptura::concedido : EstadoPermisoCaptura::denegado;
}

bool solicitar(PermisoCaptura permiso) { return estado(permiso) == EstadoPermisoCaptura::concedido; }

std::string nombre(PermisoCaptura permiso) {
  switch (permiso) {
    case PermisoCaptura::pantalla: return T("Grabación de pantalla y audio del sistema");
    case PermisoCaptura::camara: return T("Cámara");
    case PermisoCaptura::microfono: return T("Micrófono");
  }
  return {};
}

// {0} takes the translated name and {1} the translated purpose: for the microphone the sentence
// opens "Falta el permiso de Micrófono para usar el micrófono o la interfaz de audio."
std::string aviso(PermisoCaptura permiso) {
  const std::string n = nombre(permiso);
  const std::string p = T(proposito(permiso));
  switch (permiso) {
    case PermisoCaptura::pantalla:
      return T(
          "Falta el permiso de {0} para {1}. Inicia una sesión X11 (o XWayland) con las extensiones MIT-SHM y "
          "Composite y vuelve a abrir la app.",
          n, p);
    case PermisoCaptura::camara:
      return T(
          "Falta el permiso de {0} para {1}. Añade tu usuario al grupo «video» (sudo usermod -aG video "
          "$USER), vuelve a iniciar sesión y vuelve a intentarlo.",
          n, p);
    case PermisoCaptura::microfono:
      return T(
          "Falta el permiso de {0} para {1}. Comprueba que PulseAudio o PipeWire está en marcha y vuelve a "
          "intentarlo.",
          n, p);
  }
  return {};
}

bool abrirAjustes(PermisoCaptura /*permiso*/) { return false; }

}  // namespace travia::PermisosCaptura

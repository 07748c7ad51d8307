#include "output/recording/ErrorSistema.h"

#include <cerrno>
#include <cstring>

#include "foundation/Idioma.h"

namespace travia {

std::string textoErrorSistema(int numero) {
  switch (numero) {
    case ENOSPC:
    case EDQUOT: return T("el disco está lleno");
    case EACCES:
    case EPERM: return T("no hay permiso para escribir en esa carpeta");
    case ENOENT: return T("la carpeta no existe");
    // A plain file where the path needs a folder: "does not exist" would send the operator looking for a
    // folder to make, which the file stops.
    case ENOTDIR:
    case EEXIST: return T("en la ruta hay un archivo donde debería haber una carpeta");
    case EROFS: return T("el disco es de solo lectura");
    case EFBIG: return T("el archivo supera el tamaño máximo permitido");
    case EIO: return T("el disco no responde");
    default: return std::strerror(numero);
  }
}

}  // namespace travia

/*
 * Gives Qt an off-screen application object once, unless the program already has one.
 */
#include "platform/draw/AplicacionGrafica.h"

#include <QGuiApplication>

#include <mutex>

namespace travia::plataforma {

void asegurarAplicacionGrafica() {
  static std::once_flag hecho;
  std::call_once(hecho, [] {
    if (QCoreApplication::instance()) return;
    // Static because Qt keeps using argc and argv for as long as the application lives.
    static int argc = 3;
    static char nombre[] = "travia", opcion[] = "-platform", valor[] = "offscreen";
    static char* argv[] = {nombre, opcion, valor, nullptr};
    new QGuiApplication(argc, argv);
  });
}

}  // namespace travia::plataforma

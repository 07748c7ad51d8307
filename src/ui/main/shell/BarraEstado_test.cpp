#include "ui/main/shell/BarraEstado.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "testing/net/ServidorDeUnSaludo.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/RotuloCausa.h"
#include "ui/main/shell/EstadoDestinos.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

// A port on 127.0.0.1 that takes connections and never answers: a destination there is still trying, so the
// show goes on beside the refused ones.
class PuertoMudo {
 public:
  PuertoMudo() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof a;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(socket_, 4) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &largo) != 0)
      return;
    puerto_ = ntohs(a.sin_port);
  }
  ~PuertoMudo() {
    if (socket_ >= 0) ::close(socket_);
  }
  PuertoMudo(const PuertoMudo&) = delete;
  PuertoMudo& operator=(const PuertoMudo&) = delete;
  int puerto() const { return puerto_; }

 private:
  int socket_;
  int puerto_ = 0;
};

// Catches each refused destination's state clipped where the row runs out, at the same length for each, so
// two causes that part late (both «No se pudo establecer la conexión segura (TLS): el servidor …») read
// alike: in a window too narrow for the whole texts each state is shortened to its width, the words that
// tell it apart in view, and reads whole in its tooltip.
TEST(BarraEstado, CadaDestinoRechazadoMuestraLoQueLoDistingue) {
  pruebas::ServidorDeUnSaludo web("HTTP/1.1 400 Bad Request\r\n\r\n");
  pruebas::ServidorDeUnSaludo cierra("");
  PuertoMudo mudo;
  ASSERT_NE(mudo.puerto(), 0);
  EntornoUI e([&](Perfil& p) {
    p.destinos.clear();
    for (const auto& [nombre, servidor] :
         {std::pair{"Web", fmt::format("rtmps://127.0.0.1:{}/live", web.puerto())},
          std::pair{"Cierra", fmt::format("rtmps://127.0.0.1:{}/live", cierra.puerto())},
          std::pair{"Espera", fmt::format("rtmp://127.0.0.1:{}/live", mudo.puerto())}}) {
      DestinoEmision d{.servicioID = "personalizado", .nombre = nombre, .servidor = servidor};
      EXPECT_TRUE(d.asignarClave("clave").has_value());
      p.destinos.push_back(d);
    }
    p.salida.grabarAlTransmitir = false;
  });
  e.mostrar();
  e.ventana().resize(1200, 1000);
  auto* barra = e.ventana().contenido()->findChild<BarraEstado*>();
  ASSERT_NE(barra, nullptr);
  e.contexto().control->iniciarTransmision();
  const auto entrada = [&](const QString& nombre) -> const EstadoDestinos::Entrada* {
    for (auto* g : barra->grupos()) {
      for (const auto& [id, en] : g->entradas()) {
        if (en.nombre->text() == nombre) return &en;
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(EntornoUI::esperar(
      [&] {
        const auto* a = entrada("Web");
        const auto* b = entrada("Cierra");
        return a && b && a->color == Paleta::rojo() && b->color == Paleta::rojo();
      },
      std::chrono::seconds(30)));
  EntornoUI::procesar();
  EntornoUI::capturar(&e.ventana(), "barra-estado-destinos-rechazados");
  ASSERT_EQ(e.ventana().width(), 1200);

  const std::pair<const char*, const char*> casos[] = {{"Web", "no usa TLS"}, {"Cierra", "cerró la conexión"}};
  for (const auto& [nombre, distingue] : casos) {
    SCOPED_TRACE(nombre);
    const auto* en = entrada(nombre);
    const QString mostrado = en->valor->textoMostrado();
    SCOPED_TRACE(mostrado.toStdString());
    EXPECT_TRUE(mostrado.contains(distingue));
    EXPECT_LE(QFontMetrics(en->valor->font()).horizontalAdvance(mostrado), en->valor->contentsRect().width());
    EXPECT_LE(en->valor->mapTo(barra, QPoint(en->valor->width(), 0)).x(), barra->width()) << "inside the bar";
    EXPECT_EQ(en->fila->toolTip(), en->valor->text());
    EXPECT_TRUE(en->valor->text().contains(distingue));
  }
}

}  // namespace
}  // namespace travia

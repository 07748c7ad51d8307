/*
 * Checks how option lists and button actions travel from the settings to a source or an editor.
 * Most list tests swap the registered producers for fakes, call the catalogue and look at the
 * options, the warning or the query that came out; the font tests use the real producer and
 * compare with the platform's own family list. The registry is shared by the whole process, so
 * each test that changes it has to put the earlier producers back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/fonts/FamiliasTipograficas.h"
#include "platform/queues/ColaPrincipal.h"
#include "sources/AccionesFuente.h"
#include "sources/CatalogoFuentes.h"
#include "sources/FuenteCapturaBase.h"
#include "sources/ListasCaptura.h"
#include "sources/PermisosCaptura.h"
#include "testing/EntornoPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using O = OrigenOpcionesCaptura;
using V = ValorAjuste;

// Every list answered by a fake backend that names its origin, echoes what
// it was asked and always adds a warning of its own; the real producers come
// back at the end.
class BackendFalso {
 public:
  BackendFalso() {
    for (const O o : todosLosCasos<O>()) {
      previos_.push_back(ListasCaptura::registrarProductor(o, [this, o](const ConsultaListaCaptura& c) {
        {
          // A producer may be called from an origin's background queue, so the record of queries
          // is guarded by the mutex.
          std::scoped_lock cerrojo(cerrojo_);
          consultas_.push_back(c);
        }
        // The warning is added for every origin on purpose: it shows which origins let a
        // producer's warning through and which drop it.
        return ResultadoOpcionesCaptura{
            .opciones = {OpcionAjusteCaptura(std::string(textoDe(o)), "dispositivo de " + std::string(textoDe(o)))},
            .aviso = "aviso del productor"};
      }));
    }
  }
  // The fake producers hold a pointer to this object, so they must leave the registry before its
  // members are destroyed.
  ~BackendFalso() {
    std::size_t i = 0;
    for (const O o : todosLosCasos<O>()) ListasCaptura::registrarProductor(o, previos_[i++]);
  }
  // Needs at least one query made before it, since back() on an empty vector is undefined. It
  // returns a copy, which stays valid once the lock is released.
  ConsultaListaCaptura ultimaConsulta() const {
    std::scoped_lock cerrojo(cerrojo_);
    return consultas_.back();
  }

 private:
  std::vector<ProductorListaCaptura> previos_;
  mutable std::mutex cerrojo_;
  std::vector<ConsultaListaCaptura> consultas_;
};

// Walks through all the origins with the same fake backend, so any difference in the warning comes
// from opcionesAhora and not from the producer.
TEST(OpcionesFuentes, AvisosPorOrigenConUnPermisoDenegado) {
  // The sound server does not answer: the microphone permission is refused.
  pruebas::EntornoPrueba entorno{{"PULSE_SERVER", "unix:/no/existe/pulse.sock"}};
  BackendFalso backend;
  // Whether a camera can be opened depends on the machine running the test, so the expected
  // warning is worked out from the same check; the microphone's answer is fixed by the environment
  // above.
  const std::optional<std::string> avisoCamara =
      PermisosCaptura::estado(PermisoCaptura::camara) == EstadoPermisoCaptura::concedido
          ? std::nullopt
          : std::optional<std::string>(PermisosCaptura::aviso(PermisoCaptura::camara));
  struct Caso {
    O origen;
    std::optional<std::string> aviso;
  };
  // Three outcomes are covered: the window list passes the producer's warning on, cameras and
  // microphones carry the permission's, and the others carry none although the fake set one.
  const Caso casos[] = {
      {O::pantallas, std::nullopt},           {O::ventanas, "aviso del productor"},
      {O::aplicaciones, std::nullopt},        {O::camaras, avisoCamara},
      {O::preajustesCamara, std::nullopt},    {O::resolucionesCamara, std::nullopt},
      {O::fpsCamara, std::nullopt},           {O::microfonos, PermisosCaptura::aviso(PermisoCaptura::microfono)},
      {O::fuentesTipograficas, std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(textoDe(c.origen));
    const auto r = CatalogoFuentes::opcionesAhora(c.origen, {});
    ASSERT_EQ(r.opciones.size(), 1U) << "the devices are listed even without the permission";
    // The fake names its origin in the option's value, so this also proves that the question
    // reached the right producer.
    EXPECT_EQ(r.opciones[0].valor, V::texto(std::string(textoDe(c.origen))));
    EXPECT_EQ(r.aviso, c.aviso);
  }
}

// Each call is followed by a look at the last query the fake received, compared field by field
// through the defaulted operator==.
TEST(OpcionesFuentes, LaConsultaSaleDeLosAjustes) {
  BackendFalso backend;
  CatalogoFuentes::opcionesAhora(O::ventanas, {});
  EXPECT_EQ(backend.ultimaConsulta(), ConsultaListaCaptura{}) << "missing settings read as their defaults";

  // The first setting is a real boolean and arrives as true; the second is the text "si", which is
  // not converted, so mostrarOcultas stays false.
  CatalogoFuentes::opcionesAhora(O::ventanas,
                                 {{"mostrar_nombres_vacios", V::booleano(true)}, {"mostrar_ocultas", V::texto("si")}});
  EXPECT_EQ(backend.ultimaConsulta(), (ConsultaListaCaptura{.mostrarVacias = true}))
      << "a value of another kind is the default";

  // The query is filled the same way for any origin: mostrar_ocultas arrives even though the list
  // asked for is the frame rates.
  CatalogoFuentes::opcionesAhora(O::fpsCamara, {{"dispositivo", V::texto("/dev/video2")},
                                                {"resolucion", V::texto("1280x720")},
                                                {"mostrar_ocultas", V::booleano(true)}});
  EXPECT_EQ(backend.ultimaConsulta(),
            (ConsultaListaCaptura{.mostrarOcultas = true, .dispositivo = "/dev/video2", .resolucion = "1280x720"}));
}

// Has no fake backend, so the built-in font producer answers and its options must match the
// platform's families in content and order.
TEST(OpcionesFuentes, FuentesTipograficasDeLaMaquinaYRegistro) {
  std::vector<OpcionAjusteCaptura> esperadas;
  for (const auto& f : plataforma::familiasTipograficas()) esperadas.emplace_back(f, f);
  EXPECT_EQ(CatalogoFuentes::opcionesAhora(O::fuentesTipograficas, {}).opciones, esperadas);

  // A list nobody produces is empty; registering gives back what it replaced.
  const auto previo = ListasCaptura::registrarProductor(O::pantallas, {});
  // With the producer removed, the whole result equals a default one: no options and no warning.
  EXPECT_EQ(CatalogoFuentes::opcionesAhora(O::pantallas, {}), ResultadoOpcionesCaptura{});
  const auto fuentes = ListasCaptura::registrarProductor(O::fuentesTipograficas, {});
  ASSERT_TRUE(fuentes);
  EXPECT_TRUE(CatalogoFuentes::opcionesAhora(O::fuentesTipograficas, {}).opciones.empty());
  // The slot was empty after the removal above, so the replaced producer is an empty
  // std::function, which tests as false.
  EXPECT_FALSE(ListasCaptura::registrarProductor(O::fuentesTipograficas, fuentes));
  ListasCaptura::registrarProductor(O::pantallas, previo);
  EXPECT_EQ(CatalogoFuentes::opcionesAhora(O::fuentesTipograficas, {}).opciones, esperadas);
}

// A new text starts in a family the machine has; a family it lacks, stored by
// a collection made elsewhere, is offered as the family drawn in its place.
TEST(OpcionesFuentes, LaFuenteQueFaltaSeMuestraComoSuSustituta) {
  const auto familias = plataforma::familiasTipograficas();
  ASSERT_FALSE(familias.empty());
  const auto porDefecto = CatalogoFuentes::tipo("texto")->ajustesPorDefecto.at("fuente");
  // The catalogue's default for the text type must be the family drawn for "sans-serif", and the
  // next check asks that it be one the machine lists.
  EXPECT_EQ(porDefecto, V::texto(plataforma::familiaDibujada("sans-serif")));
  EXPECT_NE(std::find(familias.begin(), familias.end(), *porDefecto.texto()), familias.end());

  // A family already installed adds no entry, so the size stays the same; a missing one adds
  // exactly one, at the front.
  const auto instalada = CatalogoFuentes::opcionesAhora(O::fuentesTipograficas, {{"fuente", V::texto(familias[0])}});
  EXPECT_EQ(instalada.opciones.size(), familias.size());
  // The test needs a family that the machine running it does not have.
  const auto ajena =
      CatalogoFuentes::opcionesAhora(O::fuentesTipograficas, {{"fuente", V::texto("Helvetica Neue")}}).opciones;
  ASSERT_EQ(ajena.size(), familias.size() + 1);
  EXPECT_EQ(ajena.front().valor, V::texto("Helvetica Neue"));
  // The value keeps the stored name, so choosing it changes nothing in the collection, while the
  // label names an installed family.
  EXPECT_EQ(ajena.front().etiqueta, plataforma::familiaDibujada("Helvetica Neue"));
  EXPECT_NE(std::find(familias.begin(), familias.end(), ajena.front().etiqueta), familias.end());
}

TEST(OpcionesFuentes, SeEntreganEnElHiloPrincipalYNuncaAUnEditorCerrado) {
  BackendFalso backend;
  // Main-queue work runs only while this loop is driven, so the test decides when the answers
  // land.
  auto bucle = std::make_shared<plataforma::BucleAsioPrincipal>();
  auto previo = plataforma::ColaPrincipal::instalar(bucle);

  // Written on the background queue and read on the test's thread, hence atomic.
  std::atomic<bool> producidoFueraDelPrincipal{false};
  // Takes the place of the fake's producer for this one origin, to record which queue it runs on.
  const auto productorPrevio = ListasCaptura::registrarProductor(O::aplicaciones, [&](const ConsultaListaCaptura&) {
    producidoFueraDelPrincipal = !plataforma::ColaPrincipal::estaEnCola();
    return ResultadoOpcionesCaptura{.opciones = {OpcionAjusteCaptura("editor", "Editor")}};
  });

  int entregasCerrado = 0;
  std::vector<ResultadoOpcionesCaptura> entregas;
  bool enPrincipal = false;
  {
    // The token stands for the open editor. The catalogue holds it only weakly, so leaving this
    // block destroys it, and the loop has not yet been driven at that point.
    auto cerrado = std::make_shared<int>(0);
    CatalogoFuentes::opciones(O::aplicaciones, {}, cerrado, [&](ResultadoOpcionesCaptura) { ++entregasCerrado; });
  }  // the editor closed before its answer came
  auto abierto = std::make_shared<int>(0);
  CatalogoFuentes::opciones(O::aplicaciones, {}, abierto, [&](ResultadoOpcionesCaptura r) {
    enPrincipal = plataforma::ColaPrincipal::estaEnCola();
    entregas.push_back(std::move(r));
  });
  // Answers of one origin arrive in order: once the open editor has its
  // answer, the closed one's has been dropped.
  ASSERT_TRUE(bucle->procesarHasta([&] { return !entregas.empty(); }, 10s));
  EXPECT_EQ(entregasCerrado, 0);
  ASSERT_EQ(entregas.size(), 1U);
  EXPECT_EQ(entregas[0].opciones, std::vector<OpcionAjusteCaptura>{OpcionAjusteCaptura("editor", "Editor")});
  EXPECT_TRUE(enPrincipal);
  EXPECT_TRUE(producidoFueraDelPrincipal);

  // The lambda refers to locals of this test, so it is unregistered here; the fake's producer goes
  // back first, and the fake then restores the real one when it is destroyed.
  ListasCaptura::registrarProductor(O::aplicaciones, productorPrevio);
  bucle->detener();
  plataforma::ColaPrincipal::instalar(previo);
}

// A source with both buttons' interfaces, recording what they reached.
class FuenteConBotones final : public FuenteCapturaBase, public FuenteRecargable, public FuenteReiniciable {
 public:
  using FuenteCapturaBase::FuenteCapturaBase;
  // The argument is recorded too, which lets the test tell a reload without cache from a plain
  // one.
  void recargar(bool sinCache) override { llamadas.push_back(sinCache ? "recargar sin cache" : "recargar"); }
  void reiniciarCaptura() override { llamadas.push_back("reiniciar"); }
  std::vector<std::string> llamadas;
};

// Both keys must reach their interface once, in the order of the calls.
TEST(OpcionesFuentes, AccionesDeLosBotones) {
  auto pagina = std::make_shared<FuenteConBotones>("navegador", DiccionarioAjustes{});
  CatalogoFuentes::ejecutarAccion("actualizar_cache", *pagina);
  CatalogoFuentes::ejecutarAccion("reiniciar_captura", *pagina);
  // Keys are compared whole and with their case, so an empty key, a capital letter or a prefix
  // triggers nothing.
  for (const char* otra : {"", "Actualizar_cache", "actualizar", "fps"}) CatalogoFuentes::ejecutarAccion(otra, *pagina);
  EXPECT_EQ(pagina->llamadas, (std::vector<std::string>{"recargar sin cache", "reiniciar"}));

  // A source without those interfaces (a camera) ignores both buttons.
  auto camara = std::make_shared<FuenteCapturaBase>("dispositivo_captura_video", DiccionarioAjustes{});
  CatalogoFuentes::ejecutarAccion("actualizar_cache", *camara);
  CatalogoFuentes::ejecutarAccion("reiniciar_captura", *camara);
  EXPECT_FALSE(camara->activa());
}

}  // namespace
}  // namespace travia

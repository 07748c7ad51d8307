#include "ui/settings/CargaListasAjustes.h"

#include <deque>

#include <gtest/gtest.h>

namespace travia {
namespace {

using V = ValorAjuste;
using C = ControlAjusteCaptura;
using O = OrigenOpcionesCaptura;

// The catalogue as the editor meets it, with the answers held until the test
// gives them, in any order.
struct CatalogoRetenido {
  struct Pedido {
    O origen;
    DiccionarioAjustes ajustes;
    std::weak_ptr<const void> vigencia;
    CatalogoFuentes::EntregaOpciones entregar;
  };
  std::deque<Pedido> pedidos;

  CargaListasAjustes::Consulta consulta() {
    return [this](O o, DiccionarioAjustes a, std::weak_ptr<const void> v, CatalogoFuentes::EntregaOpciones e) {
      pedidos.push_back({o, std::move(a), std::move(v), std::move(e)});
    };
  }
  // Answers the oldest query the way the catalogue does: not at all once the
  // asker has expired.
  void responder(std::vector<OpcionAjusteCaptura> opciones, std::optional<std::string> aviso = std::nullopt) {
    ASSERT_FALSE(pedidos.empty());
    auto p = std::move(pedidos.front());
    pedidos.pop_front();
    if (p.vigencia.lock()) p.entregar({std::move(opciones), std::move(aviso)});
  }
};

struct Editor {
  std::vector<DescripcionAjusteCaptura> esquema = {
      {.clave = "dispositivo",
       .etiqueta = "Dispositivo",
       .control = C::ListaDinamica{.origen = O::camaras},
       .recargaListas = true},
      {.clave = "nombre", .etiqueta = "Nombre", .control = C::Texto{}},
      {.clave = "resolucion",
       .etiqueta = "Resolución",
       .control = C::ListaDinamica{.origen = O::resolucionesCamara},
       .visibleSi = CondicionAjusteCaptura{"preajuste", {V::texto("no")}}},
      {.clave = "fuente", .etiqueta = "Fuente", .control = C::FuenteTipografica{}},
  };
  DiccionarioAjustes ajustes = {{"dispositivo", V::texto("cam1")}};
  DiccionarioAjustes porDefecto = {{"dispositivo", V::texto("")}, {"resolucion", V::texto("1280x720")}};
  std::vector<std::string> guardadas;
  CatalogoRetenido catalogo;
  std::unique_ptr<CargaListasAjustes> carga = std::make_unique<CargaListasAjustes>(
      CargaListasAjustes::Enlaces{
          .esquema = [this]() -> const std::vector<DescripcionAjusteCaptura>& { return esquema; },
          .ajustes = [this] { return ajustesConDefectosPrueba(); },
          .alGuardar = [this](const std::string& clave) { guardadas.push_back(clave); },
      },
      catalogo.consulta());

  DiccionarioAjustes ajustesConDefectosPrueba() {
    DiccionarioAjustes d = ajustes;
    d.insert(porDefecto.begin(), porDefecto.end());
    return d;
  }
};

TEST(CargaListasAjustes, UnaConsultaTrasOtraEnOrdenDeEsquemaConLosDefectos) {
  Editor e;
  e.carga->iniciar();
  // One at a time: the second row is asked only after the first answered.
  ASSERT_EQ(e.catalogo.pedidos.size(), 1u);
  EXPECT_EQ(e.catalogo.pedidos[0].origen, O::camaras);
  EXPECT_EQ(e.catalogo.pedidos[0].ajustes.at("dispositivo"), V::texto("cam1"));
  EXPECT_EQ(e.catalogo.pedidos[0].ajustes.at("resolucion"), V::texto("1280x720"));

  // A change made while the first query runs is seen by the next one.
  e.ajustes["dispositivo"] = V::texto("cam2");
  e.catalogo.responder({{"cam1", "Cámara 1"}, {"cam2", "Cámara 2"}}, "Falta el permiso");
  ASSERT_EQ(e.catalogo.pedidos.size(), 1u);
  // The hidden row is asked too.
  EXPECT_EQ(e.catalogo.pedidos[0].origen, O::resolucionesCamara);
  EXPECT_EQ(e.catalogo.pedidos[0].ajustes.at("dispositivo"), V::texto("cam2"));
  e.catalogo.responder({{"640x480", "640×480"}});
  ASSERT_EQ(e.catalogo.pedidos.size(), 1u);
  EXPECT_EQ(e.catalogo.pedidos[0].origen, O::fuentesTipograficas);
  EXPECT_TRUE(e.carga->cargando());
  e.catalogo.responder({{"DejaVu Sans", "DejaVu Sans"}});
  EXPECT_FALSE(e.carga->cargando());
  EXPECT_TRUE(e.catalogo.pedidos.empty());

  EXPECT_EQ(e.guardadas, (std::vector<std::string>{"dispositivo", "resolucion", "fuente"}));
  ASSERT_NE(e.carga->lista("dispositivo"), nullptr);
  EXPECT_EQ(e.carga->lista("dispositivo")->size(), 2u);
  ASSERT_NE(e.carga->aviso("dispositivo"), nullptr);
  EXPECT_EQ(*e.carga->aviso("dispositivo"), "Falta el permiso");
  EXPECT_EQ(e.carga->lista("nombre"), nullptr);

  // A later pass: an answer without a warning removes it, an empty list
  // replaces the earlier one.
  e.carga->iniciar();
  e.catalogo.responder({});
  EXPECT_EQ(e.carga->aviso("dispositivo"), nullptr);
  ASSERT_NE(e.carga->lista("dispositivo"), nullptr);
  EXPECT_TRUE(e.carga->lista("dispositivo")->empty());
}

TEST(CargaListasAjustes, SinFilasDinamicasNoConsultaNada) {
  Editor e;
  e.esquema = {{.clave = "nombre", .etiqueta = "Nombre", .control = C::Texto{}}};
  e.carga->iniciar();
  EXPECT_TRUE(e.catalogo.pedidos.empty());
  EXPECT_FALSE(e.carga->cargando());
  EXPECT_EQ(e.carga->lista("nombre"), nullptr);
}

TEST(CargaListasAjustes, UnPaseViejoNoPisaAlNuevoNiNadaSeGuardaTrasCerrar) {
  Editor e;
  e.carga->iniciar();           // pass 1 asks for the cameras
  e.carga->iniciar();           // pass 2 replaces it before the answer
  ASSERT_EQ(e.catalogo.pedidos.size(), 2u);
  // Pass 2 answers first; pass 1's late answer must not overwrite it, nor
  // go on querying.
  auto viejo = std::move(e.catalogo.pedidos.front());
  e.catalogo.pedidos.pop_front();
  e.catalogo.responder({{"nueva", "Nueva"}});
  viejo.entregar({{{"vieja", "Vieja"}}, "viejo"});  // even if it slipped past the catalogue
  ASSERT_NE(e.carga->lista("dispositivo"), nullptr);
  EXPECT_EQ(e.carga->lista("dispositivo")->front().etiqueta, "Nueva");
  EXPECT_EQ(e.carga->aviso("dispositivo"), nullptr);
  EXPECT_EQ(e.catalogo.pedidos.size(), 1u);  // only pass 2's next row

  // Stopped (the editor left the screen): its answer is dropped.
  e.carga->detener();
  EXPECT_TRUE(e.catalogo.pedidos.front().vigencia.expired());
  e.catalogo.responder({{"x", "X"}});
  EXPECT_EQ(e.carga->lista("resolucion"), nullptr);

  // Closed: the editor is gone before the answer comes back.
  e.carga->iniciar();
  e.carga.reset();
  EXPECT_TRUE(e.catalogo.pedidos.front().vigencia.expired());
  e.catalogo.pedidos.front().entregar({{{"tarde", "Tarde"}}, std::nullopt});  // must not touch freed memory
  EXPECT_EQ(e.guardadas.size(), 1u);
}

}  // namespace
}  // namespace travia

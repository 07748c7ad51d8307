#include "ui/main/docks/PanelMezclador.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "testing/player/MediosReproductorPrueba.h"
#include "testing/sound/ServidorSonidoPrueba.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/kit/CampoNumero.h"
#include "ui/kit/Paleta.h"
#include "ui/main/docks/AjustesCanal.h"
#include "ui/main/docks/CanalVista.h"
#include "ui/main/docks/MedidorCanal.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia {
namespace {

using pruebas::EntornoUI;
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(CanalVista, LecturaDelVolumen) {
  struct Caso {
    float db;
    const char* texto;
  };
  for (const Caso& c : {Caso{-96.0F, "-inf dB"}, Caso{-95.96F, "-96.0 dB"}, Caso{6.0F, "6.0 dB"},
                        Caso{0.0F, "0.0 dB"}, Caso{-inf, "-inf dB"}, Caso{std::nanf(""), "-inf dB"},
                        Caso{-6.04F, "-6.0 dB"}}) {
    EXPECT_EQ(CanalVista::textoVolumen(c.db), c.texto) << c.db;
  }
}

// The meter's spans for one row: the three dim zones always, the bars only above −60 dB, the held-peak tick
// only above −60 dB, and a level above 0 dB ends at the right edge in the red zone.
TEST(MedidorCanal, TramosDeUnaLectura) {
  constexpr double w = 120, h = 9;
  auto lectura = [](float rms, float pico, float retencion) {
    LecturaMedidorAudio l;
    l.rmsDB = {rms, -inf};
    l.picoMostradoDB = {pico, -inf};
    l.retencionPicoDB = {retencion, -inf};
    return l;
  };
  auto fila0 = [&](const LecturaMedidorAudio& l) {
    std::vector<MedidorCanal::Tramo> r;
    for (const auto& t : MedidorCanal::tramos(l, w, h)) {
      if (t.rect.top() == 0.0) r.push_back(t);
    }
    return r;
  };
  // Silent side: only the three dim zones, each 3.5 high.
  const auto silencio = MedidorCanal::tramos(lectura(-inf, -inf, -inf), w, h);
  ASSERT_EQ(silencio.size(), 6U);
  EXPECT_EQ(silencio[0].rect, QRectF(0, 0, 80, 3.5));
  EXPECT_EQ(silencio[3].rect, QRectF(0, 4.5, 80, 3.5));
  EXPECT_EQ(silencio[2].rect, QRectF(w * 51.0 / 60.0, 0, w * 9.0 / 60.0, 3.5));

  // Exactly −60 dB: no bar and no tick.
  EXPECT_EQ(fila0(lectura(-60, -60, -60)).size(), 3U);

  // −5 dB RMS: opaque green to −20, yellow to −9, red to −5; a half-transparent peak and a white tick.
  const auto medio = fila0(lectura(-5, -3, -1));
  ASSERT_EQ(medio.size(), 10U);
  EXPECT_EQ(medio[2].rect.right(), MedidorCanal::xDe(-20, w));
  EXPECT_EQ(medio[2].color.alpha(), 255);
  EXPECT_EQ(medio[8].rect.right(), MedidorCanal::xDe(-5, w));
  EXPECT_EQ(medio[7].rect.right(), MedidorCanal::xDe(-3, w));
  EXPECT_EQ(medio[7].color.alpha(), 140);
  EXPECT_EQ(medio[9].rect, QRectF(MedidorCanal::xDe(-1, w) - 1, 0, 2, 3.5));
  EXPECT_EQ(medio[9].color, QColor(Qt::white));

  // Above 0 dB the red bar reaches the right edge.
  const auto alto = fila0(lectura(4, 4, 4));
  EXPECT_EQ(alto[8].rect.right(), w);
  EXPECT_EQ(alto[8].color, Paleta::rojo());
}

// A show with a looping tone as a source on the air and the microphone channel from a private sound server.
class PanelMezcladorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = pruebas::ServidorSonidoPrueba::iniciar();
    if (!s) GTEST_SKIP() << s.error();
    sonido_ = std::move(*s);
    auto tono = pruebas::generarMedio(carpeta_.ruta(), "tono.wav",
                                      {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ac", "2"});
    ASSERT_TRUE(tono) << tono.error();
    DefinicionFuente fuente{.tipo = "fuente_multimedia", .nombre = "Tono"};
    fuente.ajustes["archivo_local"] = ValorAjuste::booleano(true);
    fuente.ajustes["archivo"] = ValorAjuste::texto(tono->string());
    fuente.ajustes["bucle"] = ValorAjuste::booleano(true);
    fuente.balance = -1;
    fuenteId_ = fuente.id;
    DefinicionEscena h{.nombre = "Escena", .lienzo = Orientacion::horizontal};
    h.elementos.push_back({.fuente = fuente.id});
    elementoId_ = h.elementos[0].id;
    DefinicionEscena v{.nombre = "Escena 2", .lienzo = Orientacion::vertical};
    Coleccion c;
    c.fuentes = {fuente};
    c.escenas = {h, v};
    c.escenaActual["horizontal"] = h.id;
    c.escenaActual["vertical"] = v.id;
    e_.emplace([](Perfil& p) { p.audio.microfono = "predeterminado"; }, c);
    e_->mostrar();
    panel_ = e_->ventana().findChild<PanelMezclador*>();
    ASSERT_NE(panel_, nullptr);
  }

  CanalVista* tira(const std::string& nombre) {
    for (auto* t : panel_->tiras()) {
      if (t->canal()->nombre() == nombre) return t;
    }
    return nullptr;
  }
  std::vector<std::string> nombres() {
    std::vector<std::string> r;
    for (auto* t : panel_->tiras()) r.push_back(t->canal()->nombre());
    return r;
  }
  const DefinicionFuente& definicion() {
    const auto& f = e_->motor().coleccion().fuentes;
    return *std::find_if(f.begin(), f.end(), [&](const auto& d) { return d.id == fuenteId_; });
  }

  pruebas::CarpetaTemporal carpeta_{"travia-mezclador"};
  std::unique_ptr<pruebas::ServidorSonidoPrueba> sonido_;
  std::optional<EntornoUI> e_;
  PanelMezclador* panel_ = nullptr;
  Uuid fuenteId_;
  Uuid elementoId_;
};

// Strips follow the heard set: the microphone first, then the source on the air, both meters moving; hiding
// the source's only item takes its strip away and leaves the hint hidden while the microphone remains.
TEST_F(PanelMezcladorTest, TirasSiguenLoQueSeOye) {
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombres().size() == 2; })) << nombres().size();
  EXPECT_EQ(nombres(), (std::vector<std::string>{"Micrófono/Auxiliar", "Tono"}));
  EXPECT_EQ(panel_->tiras()[0]->nombre()->text(), "Micrófono/Auxiliar");
  EXPECT_FALSE(panel_->pista()->isVisible());
  for (auto* t : panel_->tiras()) {
    EXPECT_TRUE(EntornoUI::esperar([&] { return t->canal()->lecturaMedidor().rmsDB[0] > -40.0F; }))
        << t->canal()->nombre();
    EXPECT_TRUE(t->medidor()->refrescando());
  }

  e_->motor().actualizarElemento(elementoId_, [](DefinicionElemento& d) { d.visible = false; });
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombres().size() == 1; }));
  EXPECT_EQ(nombres(), (std::vector<std::string>{"Micrófono/Auxiliar"}));
}

// The slider and mute write the live channel and the document that keeps it: the source's definition, or the
// profile for the global microphone. The slider's middle reads −18.1 dB.
TEST_F(PanelMezcladorTest, DeslizadorYSilencioGuardan) {
  ASSERT_TRUE(EntornoUI::esperar([&] { return tira("Tono") && tira("Micrófono/Auxiliar"); }));
  CanalVista* t = tira("Tono");
  t->fader()->setValue(CanalVista::pasosFader / 2);
  EXPECT_EQ(t->volumen()->text(), "-18.1 dB");
  EXPECT_NEAR(definicion().volumenDB, -18.06, 0.01);

  QTest::mouseClick(t->silencio(), Qt::LeftButton);
  EXPECT_TRUE(t->canal()->silenciado());
  EXPECT_TRUE(definicion().silenciado);
  EXPECT_EQ(t->silencio()->toolTip(), "Activar sonido");
  QTest::mouseClick(t->silencio(), Qt::LeftButton);
  EXPECT_FALSE(definicion().silenciado);
  EXPECT_EQ(t->silencio()->toolTip(), "Silenciar");

  CanalVista* mic = tira("Micrófono/Auxiliar");
  QTest::mouseClick(mic->silencio(), Qt::LeftButton);
  EXPECT_TRUE(e_->motor().perfil().audio.microfonoSilenciado);
  mic->fader()->setValue(CanalVista::pasosFader);
  EXPECT_EQ(mic->volumen()->text(), "0.0 dB");
  EXPECT_EQ(e_->motor().perfil().audio.volumenMicrofonoDB, 0.0);
}

// Sliders and mute are read when a strip comes on screen, not while it stays there; the meter's repaint
// timer runs only while it is on screen.
TEST_F(PanelMezcladorTest, EstadoSeLeeAlVolverAPantalla) {
  ASSERT_TRUE(EntornoUI::esperar([&] { return tira("Tono") != nullptr; }));
  CanalVista* t = tira("Tono");
  t->canal()->establecerSilenciado(true);
  t->canal()->establecerFader(0.5F);
  EXPECT_EQ(t->fader()->value(), CanalVista::pasosFader);
  EXPECT_EQ(t->silencio()->toolTip(), "Silenciar");

  panel_->hide();
  EXPECT_FALSE(t->medidor()->refrescando());
  panel_->show();
  EXPECT_TRUE(t->medidor()->refrescando());
  EXPECT_EQ(t->fader()->value(), CanalVista::pasosFader / 2);
  EXPECT_EQ(t->silencio()->toolTip(), "Activar sonido");
}

// Catches an offset field that takes what is not a finite number (inf, nan, a number past double's range)
// or refuses a number written the Spanish way. What it takes reaches the live channel; what it refuses leaves
// the channel as it was.
TEST(AjustesCanal, DesfaseAceptaSoloNumerosFinitos) {
  EntornoUI e;
  auto canal = std::make_shared<CanalAudioMezcla>("canal", "Canal", std::weak_ptr<FuenteMedios>(), false);
  AjustesCanal a(e.contexto().motor, canal);
  struct Caso {
    const char* texto;
    std::optional<double> valor;  // none: refused
  };
  for (const Caso& c :
       {Caso{"-40", -40.0}, Caso{" 12.5 ", 12.5}, Caso{"0", 0.0}, Caso{"abc", std::nullopt}, Caso{"inf", std::nullopt},
        Caso{"nan", std::nullopt}, Caso{"", std::nullopt}, Caso{"1e400", std::nullopt}, Caso{"12,5", 12.5}}) {
    a.desfase()->setText("7");
    emit a.desfase()->editingFinished();
    a.desfase()->setText(c.texto);
    emit a.desfase()->editingFinished();
    EXPECT_EQ(canal->desfaseSincronizacionMs(), c.valor.value_or(7.0)) << c.texto;
  }
}

// The popover of the source's channel: balance from the document, "Centro" saving 0, the offset saving typed
// numbers only, monitoring saved as its number, mono on the live channel only, and "Filtros…" opening the
// source's filters; the microphone's popover has no "Filtros…".
TEST_F(PanelMezcladorTest, AjustesDelCanal) {
  ASSERT_TRUE(EntornoUI::esperar([&] { return tira("Tono") && tira("Micrófono/Auxiliar"); }));
  CanalVista* t = tira("Tono");
  QTest::mouseClick(t->engranaje(), Qt::LeftButton);
  ASSERT_NE(t->popover(), nullptr);
  AjustesCanal* a = t->popover()->formulario();
  EXPECT_EQ(a->balance()->value(), 0);

  a->centro()->click();
  EXPECT_EQ(definicion().balance, 0.0);
  EXPECT_EQ(t->canal()->balance(), 0.5F);

  a->desfase()->setText("-40");
  emit a->desfase()->editingFinished();
  EXPECT_EQ(definicion().desfaseMs, -40.0);
  for (const char* malo : {"abc", "inf", "nan"}) {
    a->desfase()->setText(malo);
    emit a->desfase()->editingFinished();
    EXPECT_EQ(t->canal()->desfaseSincronizacionMs(), -40.0) << malo;
    EXPECT_EQ(a->desfase()->text(), "-40") << malo;
  }
  EXPECT_EQ(definicion().desfaseMs, -40.0);

  a->monitoreo()->setCurrentIndex(1);
  EXPECT_EQ(t->canal()->monitoreo(), ModoMonitoreoAudio::soloMonitor);
  EXPECT_EQ(definicion().monitoreo, 1);

  const DefinicionFuente antes = definicion();
  a->mono()->setChecked(true);
  EXPECT_TRUE(t->canal()->mono());
  EXPECT_EQ(definicion(), antes);

  ASSERT_NE(a->filtros(), nullptr);
  a->filtros()->click();
  EXPECT_EQ(e_->motor().filtrosDe(), fuenteId_);
  e_->motor().establecerFiltrosDe(std::nullopt);

  t->popover()->close();
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->popover() == nullptr; }));
  // Reopened, the form shows what the live channel holds, mono included.
  QTest::mouseClick(t->engranaje(), Qt::LeftButton);
  ASSERT_NE(t->popover(), nullptr);
  EXPECT_TRUE(t->popover()->formulario()->mono()->isChecked());
  EXPECT_EQ(t->popover()->formulario()->balance()->value(), 500);
  t->popover()->close();

  CanalVista* mic = tira("Micrófono/Auxiliar");
  QTest::mouseClick(mic->engranaje(), Qt::LeftButton);
  ASSERT_NE(mic->popover(), nullptr);
  EXPECT_EQ(mic->popover()->formulario()->filtros(), nullptr);
  mic->popover()->close();
}

// With the strip at the bottom of a small screen the gear's popover opens above it, whole on the screen, so
// its last rows ("Filtros…") can be reached (catches a popover opened downwards off the screen).
TEST_F(PanelMezcladorTest, PopoverJuntoAlBordeInferiorAbreHaciaArriba) {
  ASSERT_TRUE(EntornoUI::esperar([&] { return tira("Tono") != nullptr; }));
  CanalVista* t = tira("Tono");
  QWidget& ventana = e_->ventana();
  const QRect pantalla = t->engranaje()->screen()->availableGeometry();
  const QPoint engranaje = t->engranaje()->mapToGlobal(QPoint(0, 0));
  const QPoint destino(pantalla.right() - 40, pantalla.bottom() - 30);
  ventana.move(ventana.pos() + destino - engranaje);
  // The platform may add a window frame: the gear lands within a few pixels of where it was sent.
  ASSERT_TRUE(EntornoUI::esperar([&] {
    return (t->engranaje()->mapToGlobal(QPoint(0, 0)) - destino).manhattanLength() <= 8;
  })) << t->engranaje()->mapToGlobal(QPoint(0, 0)).x()
      << "," << t->engranaje()->mapToGlobal(QPoint(0, 0)).y();
  const QPoint boton = t->engranaje()->mapToGlobal(QPoint(0, 0));

  QTest::mouseClick(t->engranaje(), Qt::LeftButton);
  ASSERT_NE(t->popover(), nullptr);
  const QRect popover = t->popover()->frameGeometry();
  EXPECT_TRUE(pantalla.contains(popover))
      << popover.x() << "," << popover.y() << " " << popover.width() << "×" << popover.height();
  EXPECT_LE(popover.bottom(), boton.y());
  ASSERT_NE(t->popover()->formulario()->filtros(), nullptr);
  const QRect filtros(t->popover()->formulario()->filtros()->mapToGlobal(QPoint(0, 0)),
                      t->popover()->formulario()->filtros()->size());
  EXPECT_TRUE(pantalla.contains(filtros));
  t->popover()->close();
}

}  // namespace
}  // namespace travia

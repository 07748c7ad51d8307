/*
 * Checks the camera lists and the format choice against fake devices built from hand-written
 * formats. The list tests call the functions on a device directly, then go through the catalogue
 * with a fake backend whose device list is replaced midway. The format tests compare whole
 * requests: pixel code, size and frame duration. Most cases sit in tables, with a trace naming the
 * row that failed.
 */
#include "sources/camera/ListasCamara.h"

#include <gtest/gtest.h>

#include "sources/CatalogoFuentes.h"
#include "sources/camera/EleccionFormatoCamara.h"
#include "testing/camera/BackendCamaraFalso.h"

namespace travia {
namespace {

using plataforma::DuracionCuadro;
using plataforma::FormatoCamara;
using plataforma::PeticionCamara;
using plataforma::RangoFps;
using V = ValorAjuste;

constexpr auto kNV12 = pruebas::kCodigoNV12;
constexpr auto kYUYV = pruebas::kCodigoYUYV;
constexpr auto kMJPG = pruebas::kCodigoMJPG;

// The default range runs from 1 to 30 fps with a shortest frame of 1/30 s, so tests that don't
// care about rates can leave it out.
FormatoCamara formato(std::uint32_t codigo, int w, int h, std::vector<RangoFps> rangos = {{1, 30, {1, 30}}}) {
  return FormatoCamara{codigo, w, h, std::move(rangos)};
}

// Keeps the labels only, in list order, so a comparison checks order and content together.
std::vector<std::string> etiquetas(const std::vector<OpcionAjusteCaptura>& opciones) {
  std::vector<std::string> e;
  for (const auto& o : opciones) e.push_back(o.etiqueta);
  return e;
}

TEST(ListasCamara, ResolucionesSinRepetirDeMayorAMenor) {
  const auto d = pruebas::camaraFalsa("c", "Cámara", {formato(kMJPG, 1920, 1080), formato(kYUYV, 1280, 720),
                                                      formato(kYUYV, 1920, 1080), formato(kYUYV, 640, 480),
                                                      formato(kYUYV, 720, 1280)});
  // 1920x1080 comes in two pixel codes but appears once. 1280x720 and 720x1280 have equal areas,
  // so they stay in the order the device listed them.
  EXPECT_EQ(etiquetas(ListasCamara::resoluciones(d)),
            (std::vector<std::string>{"1920x1080", "1280x720", "720x1280", "640x480"}));
  EXPECT_EQ(ListasCamara::resoluciones(d).front().valor, V::texto("1920x1080"));
  EXPECT_TRUE(ListasCamara::resoluciones(std::nullopt).empty());
}

TEST(ListasCamara, RitmosDeCadaRango) {
  struct Caso {
    RangoFps rango;
    std::vector<std::string> esperadas;
  };
  // The rows cover a wide range whose top is already a candidate, a fixed rate a hair above 29.97,
  // a narrow range that leaves out 50, and a rate no candidate matches, which shows up only as the
  // range's own top.
  for (const auto& c : {
           Caso{{1, 30, {1, 30}}, {"30", "29.97", "25", "24", "20", "15", "10", "5"}},
           Caso{{29.970029, 29.970029, {1001, 30000}}, {"29.97"}},
           Caso{{59.94, 60, {1, 60}}, {"60", "59.94"}},
           Caso{{7.5, 7.5, {2, 15}}, {"7.50"}},
       }) {
    SCOPED_TRACE(c.rango.maximo);
    const auto d = pruebas::camaraFalsa("c", "Cámara", {formato(kYUYV, 640, 480, {c.rango})});
    const auto opciones = ListasCamara::ritmos(d, "");
    EXPECT_EQ(etiquetas(opciones), c.esperadas);
  }
  // Only the formats of the asked size count; the value is the rate as a number.
  const auto d = pruebas::camaraFalsa("c", "Cámara", {formato(kYUYV, 640, 480, {{60, 60, {1, 60}}}),
                                                      formato(kYUYV, 1280, 720, {{10, 10, {1, 10}}})});
  EXPECT_EQ(etiquetas(ListasCamara::ritmos(d, "1280x720")), (std::vector<std::string>{"10"}));
  EXPECT_EQ(ListasCamara::ritmos(d, "640x480").front().valor, V::numero(60));
  // Text that reads as no size filters nothing, so both formats contribute their rates.
  EXPECT_EQ(etiquetas(ListasCamara::ritmos(d, "no")), (std::vector<std::string>{"60", "10"}));
}

TEST(ListasCamara, PreajustesQueElDispositivoAdmite) {
  const auto d = pruebas::camaraFalsa("c", "Cámara", {formato(kYUYV, 1280, 720), formato(kYUYV, 640, 480)});
  // Five of the nine presets remain: the two sizes the device has, and the three quality levels,
  // which aren't tied to one exact size.
  EXPECT_EQ(etiquetas(ListasCamara::preajustes(d)),
            (std::vector<std::string>{"1280x720", "640x480", "Alta", "Media", "Baja"}));
  EXPECT_EQ(ListasCamara::preajustes(std::nullopt).size(), 9u);
  // A device with no formats honours no preset, unlike a missing device, which gets the full
  // table.
  EXPECT_TRUE(ListasCamara::preajustes(pruebas::camaraFalsa("v", "Vacía", {})).empty());
}

// What the properties window gets through the catalogue: the camera list,
// and lists about a configured camera that is gone fall back to the first.
TEST(ListasCamara, ListasDelEditorDesdeElBackend) {
  pruebas::CamarasDePrueba c;
  // The two cameras differ in their only size, so the size list alone tells which device answered.
  c.backend->establecerDispositivos({pruebas::camaraFalsa("usb-1", "Primera", {formato(kYUYV, 640, 480)}),
                                     pruebas::camaraFalsa("usb-2", "Segunda", {formato(kYUYV, 1920, 1080)})});
  const auto camaras = CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::camaras, {}).opciones;
  ASSERT_EQ(camaras.size(), 2u);
  EXPECT_EQ(camaras[1], OpcionAjusteCaptura("usb-2", "Segunda"));
  const auto resoluciones = [&](const char* id) {
    return etiquetas(CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::resolucionesCamara,
                                                    {{"dispositivo", V::texto(id)}})
                         .opciones);
  };
  EXPECT_EQ(resoluciones("usb-2"), (std::vector<std::string>{"1920x1080"}));
  // This id matches neither camera, so the answer is the first one's 640x480.
  EXPECT_EQ(resoluciones("desenchufada"), (std::vector<std::string>{"640x480"}));
  // The format uses the default range up to 30 fps, so 30 heads the list.
  EXPECT_EQ(etiquetas(CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::fpsCamara,
                                                     {{"dispositivo", V::texto("usb-2")}, {"resolucion", V::texto("1920x1080")}})
                          .opciones)
                .front(),
            "30");
  EXPECT_EQ(CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::preajustesCamara, {{"dispositivo", V::texto("usb-2")}})
                .opciones.front()
                .etiqueta,
            "1920x1080");
  // With no cameras left the camera list empties, while the presets go back to all nine.
  c.backend->establecerDispositivos({});
  EXPECT_TRUE(CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::camaras, {}).opciones.empty());
  EXPECT_EQ(CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::preajustesCamara, {}).opciones.size(), 9u);
}

TEST(EleccionFormatoCamara, FormatoExactoPrefiereNV12YLaDuracionDelRango) {
  const auto d = pruebas::camaraFalsa(
      "c", "Cámara",
      {formato(kYUYV, 1280, 720, {{1, 30, {1, 30}}}), formato(kNV12, 1280, 720, {{1, 30, {1, 30}}}),
       formato(kMJPG, 1920, 1080, {{1, 60, {1, 60}}}), formato(kYUYV, 640, 480, {{15, 15, {1, 15}}})});
  const auto elegir = [&](std::optional<Tamano> t, double fps) {
    return EleccionFormatoCamara::elegirFormato(d, t, fps);
  };
  struct Caso {
    const char* nombre;
    std::optional<Tamano> tamano;
    double fps;
    std::optional<PeticionCamara> esperada;
  };
  for (const auto& c : {
           // A rate equal to the range's top takes the range's own duration, 1/30. A rate below it
           // is written in thousandths: 29.97 becomes 1000/29970 and 25 becomes 1000/25000. NV12
           // wins although YUYV is listed first, and a rate of 15.009 still fits a range that ends
           // at 15, with the duration of 15. A rate or size the device lacks gives nothing, not a
           // near match.
           Caso{"NV12 gana a YUYV", Tamano{1280, 720}, 30, PeticionCamara{kNV12, 1280, 720, {1, 30}}},
           Caso{"29.97 bajo un tope de 30", Tamano{1280, 720}, 29.97, PeticionCamara{kNV12, 1280, 720, {1000, 29970}}},
           Caso{"fracciones del tamaño descartadas", Tamano{1280.7, 720.2}, 30, PeticionCamara{kNV12, 1280, 720, {1, 30}}},
           Caso{"sin tamaño: NV12 de cualquiera", std::nullopt, 25, PeticionCamara{kNV12, 1280, 720, {1000, 25000}}},
           Caso{"solo uno da 60", std::nullopt, 60, PeticionCamara{kMJPG, 1920, 1080, {1, 60}}},
           Caso{"holgura de 0.01", Tamano{640, 480}, 15.009, PeticionCamara{kYUYV, 640, 480, {1, 15}}},
           Caso{"ningún rango", Tamano{640, 480}, 30, std::nullopt},
           Caso{"ningún tamaño", Tamano{800, 600}, 30, std::nullopt},
       }) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(elegir(c.tamano, c.fps), c.esperada);
  }
}

TEST(EleccionFormatoCamara, Preajustes) {
  const auto d = pruebas::camaraFalsa(
      "c", "Cámara",
      {formato(kMJPG, 3840, 2160, {{5, 15, {1, 15}}}), formato(kMJPG, 1920, 1080, {{5, 60, {1, 60}}}),
       formato(kYUYV, 1280, 720, {{50, 60, {1, 60}}}), formato(kYUYV, 800, 600, {{5, 30, {1, 30}}}),
       formato(kNV12, 800, 600, {{5, 30, {1, 30}}}), formato(kYUYV, 352, 288, {{5, 30, {1, 30}}})});
  struct Caso {
    const char* id;
    std::optional<PeticionCamara> esperada;
  };
  // The presets aim for 30 fps. "alta" passes over 3840x2160, which stops at 15, for 1920x1080,
  // while asking for 3840x2160 by name accepts its 15. An unknown id gives the same result as
  // "alta". "media" takes NV12 over the YUYV format of equal size, and a size the device lacks
  // gives nothing.
  for (const auto& c : {
           Caso{"alta", PeticionCamara{kMJPG, 1920, 1080, {1000, 30000}}},  // 4K tops at 15
           Caso{"no-existe", PeticionCamara{kMJPG, 1920, 1080, {1000, 30000}}},
           Caso{"media", PeticionCamara{kNV12, 800, 600, {1, 30}}},
           Caso{"baja", PeticionCamara{kYUYV, 352, 288, {1, 30}}},
           Caso{"3840x2160", PeticionCamara{kMJPG, 3840, 2160, {1, 15}}},
           Caso{"1280x720", PeticionCamara{kYUYV, 1280, 720, {1000, 50000}}},  // nothing at or below 30: the lowest
           Caso{"640x480", std::nullopt},
       }) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(EleccionFormatoCamara::formatoDePreajuste(d, c.id), c.esperada);
  }
  // Neither format reaches 30 fps here, so "alta" settles for the larger size at its top rate of
  // 15.
  const auto solo4K = pruebas::camaraFalsa("c", "Cámara", {formato(kMJPG, 640, 480, {{5, 15, {1, 15}}}),
                                                           formato(kMJPG, 3840, 2160, {{5, 15, {1, 15}}})});
  EXPECT_EQ(EleccionFormatoCamara::formatoDePreajuste(solo4K, "alta"), (PeticionCamara{kMJPG, 3840, 2160, {1, 15}}));
  EXPECT_FALSE(EleccionFormatoCamara::formatoDePreajuste(pruebas::camaraFalsa("v", "Vacía", {}), "alta"));
}

}  // namespace
}  // namespace travia
